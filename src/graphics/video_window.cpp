/*
 * Runs the video window, a movie drawn over a rectangle of window 0. play_video_window applies
 * command 49: geometry and mode first, then the file, then volume, then start or stop, so one
 * request can open and start a movie. The frame loop calls tick_video_window each frame to move
 * the movie to its time and draw it. close_video_window drops the player. All state lives in
 * engine.video_window; the sound functions time the movie from the mixer while it has sound.
 * size_picture must run before each advance_to so the buffer matches the width and height handed
 * to the decoder.
 */
#include "graphics/video_window.h"

#include <algorithm>
#include <cmath>

#include "common/error_report.h"
#include "graphics/graphics_commands.h"
#include "graphics/presentation.h"
#include "graphics/video_stretch.h"
#include "host/engine.h"
#include "host/engine_window.h"
#include "platform/video_decoder.h"
#include "resource/file_access.h"
#include "script/arguments.h"
#include "script/interpreter.h"
#include "script/variables.h"

namespace mv {

template <>
VideoWindowState* new_state<VideoWindowState>() { return new VideoWindowState(); }
template <>
void delete_state<VideoWindowState>(VideoWindowState* state) noexcept { delete state; }

// Defined here and not in the header, where Movie is only declared, so the unique_ptr<Movie>
// member is destroyed where its type is complete.
VideoWindowState::VideoWindowState() = default;
VideoWindowState::~VideoWindowState() = default;

namespace {

// Argument slots of command 49; command 51 reads its result variable from slot 6.
enum Arg { kFile = 0, kControl = 1, kX = 2, kY = 3, kWidth = 4, kHeight = 5, kVolume = 6, kMode = 7 };

struct Rect {
  int64_t x, y, width, height;
};

// Width or height -1 is resolved against window 0's size on every call, so the rectangle follows
// the window: with width -1 and a 640-wide window the width is 640.
Rect rectangle(const Engine& engine) {
  const VideoWindowState& v = *engine.video_window;
  const EngineWindow& main = engine.windows->windows[0];
  return {v.x, v.y, v.width < 0 ? main.width : v.width, v.height < 0 ? main.height : v.height};
}

// Saturates rather than wrapping: start INT64_MAX - 10 with length 100 gives INT64_MAX, which the
// clip in visible_part then cuts to the window's edge.
int64_t end_of(int64_t start, int64_t length) {
  int64_t end;
  return __builtin_add_overflow(start, length, &end) ? INT64_MAX : end;
}

// The part of the rectangle inside window 0's client area; false when none of it is.
bool visible_part(const Engine& engine, const Rect& r, Rect& out) {
  // Example: in a 640 x 480 window, x -100, y 0, 400 x 300 gives x0 0 and x1 300, so the visible
  // part is (0, 0, 300 x 300).
  const EngineWindow& main = engine.windows->windows[0];
  if (r.width < 1 || r.height < 1) return false;
  const int64_t x0 = std::max<int64_t>(r.x, 0), y0 = std::max<int64_t>(r.y, 0);
  const int64_t x1 = std::min<int64_t>(end_of(r.x, r.width), main.width);
  const int64_t y1 = std::min<int64_t>(end_of(r.y, r.height), main.height);
  if (x1 <= x0 || y1 <= y0) return false;
  out = {x0, y0, x1 - x0, y1 - y0};
  return true;
}

// The picture buffer: at the rectangle's size when the rectangle lies inside window 0 (the
// converter scales), else at the movie's own size, stretched over the visible part when drawn
// (the movie moves on even when nothing of it shows). false when nothing of the rectangle shows.
bool size_picture(Engine& engine) {
  // Example: a 320 x 240 rectangle fully inside gives a 320 x 240 buffer; one reaching outside
  // uses the movie's own size, say 352 x 288. The buffer is only reallocated, and the movie only
  // redrawn into it, when this size changes.
  VideoWindowState& v = *engine.video_window;
  if (!v.movie) return false;
  const Rect r = rectangle(engine);
  Rect seen{0, 0, 0, 0};
  const bool shows = visible_part(engine, r, seen);
  const bool whole = shows && seen.width == r.width && seen.height == r.height;
  const int32_t width = whole ? int32_t(r.width) : v.movie->width();
  const int32_t height = whole ? int32_t(r.height) : v.movie->height();
  if (v.picture_width != width || v.picture_height != height) {
    v.picture_width = width;
    v.picture_height = height;
    v.picture.assign(size_t(width) * size_t(height) * 4, 0);
    v.movie->redraw(v.picture.data(), v.picture_width, v.picture_height);
  }
  return shows;
}

void draw_picture(Engine& engine) {
  VideoWindowState& v = *engine.video_window;
  if (!v.movie || !size_picture(engine)) return;
  Presenter* presenter = window_presenter(engine, 0);
  if (!presenter) return;
  const Rect r = rectangle(engine);
  Rect seen;
  // The offset of the visible part inside the rectangle says where to start stretching: for a
  // rectangle at x -100, the stretch starts 100 pixels in.
  visible_part(engine, r, seen);
  BottomUpImage image{v.picture.data(), v.picture_width, v.picture_height};
  if (seen.width != r.width || seen.height != r.height) {
    v.visible.resize(size_t(seen.width) * size_t(seen.height) * 4);
    stretch_visible(v.picture.data(), v.picture_width, v.picture_height, r.width, r.height, seen.x - r.x,
                    seen.y - r.y, int32_t(seen.width), int32_t(seen.height), v.visible.data());
    image = {v.visible.data(), int32_t(seen.width), int32_t(seen.height)};
  }
  // The picture is placed at the visible part's position in window 0, never at a negative
  // coordinate.
  PresentRect place{int32_t(seen.x), int32_t(seen.y), 0, 0, image.width, image.height};
  presenter->present(image, &place, 1);
}

// Opens the named movie with the engine's decoder; false when it cannot be played. Not-found
// is the caller's check.
bool open_movie(Engine& engine, const std::string& name, std::unique_ptr<Movie>& out) {
  // The sound rate passed to the decoder is 0 while the mixer is missing.
  FileImage located;
  if (locate_file_image(engine, located, name, false) != 0) return false;
  std::unique_ptr<ReadFile> file;
  if (open_file_stream(engine, located, name, file) != 0) return false;
  VideoDecoder& decoder = engine.platform.video ? *engine.platform.video : library_video_decoder();
  return decoder.open_movie(std::move(file), video_sound_rate(engine), out);
}

// Without a clock the time is always 0, so a movie timed by the clock stays at played_ms.
uint32_t now_ms(Engine& engine) { return engine.platform.clock ? engine.platform.clock->now_ms() : 0; }

// The player goes and window 0 shows its own picture again.
void release_player(Engine& engine) {
  VideoWindowState& v = *engine.video_window;
  if (!v.movie) return;
  release_video_sound(engine, v.sound);
  v.movie.reset();
  v.picture.clear();
  v.visible.clear();
  v.picture_width = v.picture_height = 0;
  v.playing = false;
  v.played_ms = 0;
  // Window 0 is repainted so its own picture covers what the movie drew.
  repaint_window(engine, 0);
}

// The movie's time: what the mixer played of its sound, else the engine clock's time since
// the start added to where it stood then.
int64_t movie_ms(Engine& engine) {
  VideoWindowState& v = *engine.video_window;
  if (v.sound.buffer >= 0) return feed_video_sound(engine, v.sound, *v.movie);
  // The subtraction is done in uint32_t, so the elapsed time stays right across a clock wrap:
  // started_at 4294967000 and now 200 give 496 ms.
  return v.played_ms + int64_t(now_ms(engine) - v.started_at);
}

void start(Engine& engine) {
  VideoWindowState& v = *engine.video_window;
  v.playing = true;
  // The clock start is taken before the sound starts, so a movie without sound counts from this
  // moment onward, beginning at played_ms.
  v.started_at = now_ms(engine);
  play_video_sound(engine, v.sound, *v.movie, v.volume, v.mode);
  // The first picture shows at once.
  size_picture(engine);
  if (v.movie->advance_to(v.played_ms, v.picture.data(), v.picture_width, v.picture_height)) draw_picture(engine);
}

}  // namespace

int play_video_window(Engine& engine, const VideoWindowRequest& request) {
  VideoWindowState& v = *engine.video_window;
  // Operators apply to the resolved rectangle, so adding 10 to a width of -1 in a 640-wide window
  // gives 650.
  const Rect before = rectangle(engine);
  if (request.x) v.x = apply_operator(before.x, request.x->op, request.x->value);
  if (request.y) v.y = apply_operator(before.y, request.y->op, request.y->value);
  if (request.width) v.width = apply_operator(before.width, request.width->op, request.width->value);
  if (request.height) v.height = apply_operator(before.height, request.height->op, request.height->value);
  if (request.mode) v.mode = uint8_t(*request.mode);

  if (request.file) {
    std::string name = *request.file;
    normalize_resource_name(name);
    std::replace(name.begin(), name.end(), '/', '\\');
    // A new file resets every coordinate this same request does not give: position 0, size -1,
    // meaning window 0's size.
    if (!request.x) v.x = 0;
    if (!request.y) v.y = 0;
    if (!request.width) v.width = -1;
    if (!request.height) v.height = -1;
    FileImage located;
    if (locate_file_image(engine, located, name, false) != 0) {
      report_error(engine, video_window_error::not_found, false, {ErrorValue(name)});
      return -1;
    }
    v.file = name;
    // Mode 0 opens the movie now and shows its first picture; mode 1 only remembers the name until
    // a start.
    if (v.mode == 0) {
      release_player(engine);
      if (!open_movie(engine, name, v.movie)) {
        report_error(engine, video_window_error::cannot_open, false, {ErrorValue(name)});
        return -1;
      }
      // The window shows the first picture from now on.
      size_picture(engine);
      if (v.movie->advance_to(0, v.picture.data(), v.picture_width, v.picture_height)) draw_picture(engine);
    }
    v.playing = false;
  }

  if (request.volume) {
    v.volume = int32_t(*request.volume);
    // Without a sound buffer this changes nothing audible; play_video_sound applies v.volume when
    // the sound starts.
    set_video_sound_volume(engine, v.sound, v.volume, v.mode);
  }

  if (request.control) {
    const int64_t control = *request.control;
    // Mode 0 needs the movie opened by a file request; a start while playing is ignored, so
    // started_at is not reset.
    if (control == 1 && v.mode == 0) {
      if (!v.movie) return -1;
      if (!v.playing) start(engine);
    } else if (control == 1 && v.mode == 1) {
      if (v.file.empty()) {
        report_error(engine, video_window_error::no_file, false);
        return -1;
      }
      release_player(engine);
      if (!open_movie(engine, v.file, v.movie)) {
        report_error(engine, video_window_error::cannot_play, false, {ErrorValue(v.file)});
        return -1;
      }
      start(engine);
    } else if (control == 0) {
      if (v.playing) v.played_ms = movie_ms(engine);
      pause_video_sound(engine, v.sound);
      v.playing = false;
    }
  }
  return 0;
}

int64_t video_window_value(const Engine& engine, int which) {
  const VideoWindowState& v = *engine.video_window;
  const Rect r = rectangle(engine);
  const int64_t values[6] = {v.playing ? 1 : 0, r.x, r.y, r.width, r.height, v.volume};
  // Any index outside 0 to 5 gives 0.
  return which >= 0 && which < 6 ? values[which] : 0;
}

namespace {

int8_t play_video_window_command(Engine& engine) {
  if (decode_arguments(engine) != 0) return -1;
  const ArgumentSlots& a = engine.arguments;
  VideoWindowRequest request;
  // Slots not present stay empty, so play_video_window leaves those settings as they are.
  if (const ArgumentSlot* s = a.find(kFile)) request.file = s->text;
  if (const ArgumentSlot* s = a.find(kControl)) request.control = s->value;
  if (const ArgumentSlot* s = a.find(kX)) request.x = {{s->op, s->value}};
  if (const ArgumentSlot* s = a.find(kY)) request.y = {{s->op, s->value}};
  if (const ArgumentSlot* s = a.find(kWidth)) request.width = {{s->op, s->value}};
  if (const ArgumentSlot* s = a.find(kHeight)) request.height = {{s->op, s->value}};
  if (const ArgumentSlot* s = a.find(kVolume)) request.volume = s->value;
  if (const ArgumentSlot* s = a.find(kMode)) request.mode = s->value;
  return int8_t(play_video_window(engine, request));
}

int8_t close_video_window_command(Engine& engine) {
  if (decode_arguments(engine) != 0) return -1;
  close_video_window(engine);
  return 0;
}

int8_t query_video_window(Engine& engine) {
  if (decode_arguments(engine) != 0) return -1;
  const ArgumentSlots& a = engine.arguments;
  // Slot 6 names the result variable; without it the query stores nothing.
  const ArgumentSlot* result = a.find(6);
  if (!result) return 0;
  // Only the first present slot among 0 to 5 decides the stored value; later slots are ignored.
  for (int id = 0; id < 6; ++id) {
    if (!a.has(id)) continue;
    VariableRecord* var = variable_record(engine, result->variable);
    if (!var) {
      report_error(engine, kErrorNoVariable, true, {ErrorValue(int32_t(result->variable))});
      return -1;
    }
    // A text variable cannot take the number and is rejected before anything is stored.
    if (var->type == VariableType::text) {
      report_error(engine, kErrorNotAssignable, true);
      return -1;
    }
    store_number_result(engine, result->variable, result->element, video_window_value(engine, id));
    return 0;
  }
  return 0;
}

}  // namespace

void register_video_window_commands(Engine& engine) {
  register_command(engine, 49, play_video_window_command);
  register_command(engine, 50, close_video_window_command);
  register_command(engine, 51, query_video_window);
}

bool frame_loop_may_present(const Engine& engine) {
  const VideoWindowState& v = *engine.video_window;
  // In mode 0 the player covers window 0 from the file request until it is released; in mode 1
  // only while it plays.
  if (v.mode == 0) return !v.movie;
  if (v.mode == 1) return !v.playing;
  return false;
}

bool video_window_playing(const Engine& engine) { return engine.video_window->playing; }

void tick_video_window(Engine& engine, bool window_presented) {
  VideoWindowState& v = *engine.video_window;
  if (!v.movie) return;
  bool drawn = false;
  if (v.playing) {
    // The time is taken before sizing, and sizing comes before advance_to, so the decoder draws
    // into a buffer of the current rectangle's size.
    const int64_t ms = movie_ms(engine);
    size_picture(engine);
    if (v.movie->advance_to(ms, v.picture.data(), v.picture_width, v.picture_height)) {
      draw_picture(engine);
      drawn = true;
    }
    // At the end, mode 0 keeps its last picture and stores the end time so a later start resumes
    // from there; other modes release the player.
    if (v.movie->ended()) {
      if (v.mode == 0) {
        // The last picture stays until the window is closed.
        pause_video_sound(engine, v.sound);
        v.playing = false;
        v.played_ms = ms;
      } else {
        release_player(engine);
        return;
      }
    }
  }
  // Presenting window 0 this frame painted over the movie, so its unchanged picture is drawn
  // again.
  if (!drawn && window_presented) draw_picture(engine);
}

// The rectangle and mode stay as they were; only the file, playing state, time and volume return
// to their starting values.
void close_video_window(Engine& engine) {
  VideoWindowState& v = *engine.video_window;
  release_player(engine);
  v.file.clear();
  v.playing = false;
  v.played_ms = 0;
  v.volume = 256;
}

int32_t video_volume_level(int64_t v) {
  v = std::clamp<int64_t>(v, 0, 256);
  if (v == 0) return -10000;
  // Example: v 128 gives 4000 log10(0.5) = -1204.12, truncated to -1204; v 256 gives 0, and v 1
  // gives -9632.
  return std::clamp(int32_t(std::trunc(4000.0 * std::log10(double(v) / 256.0))), -10000, 0);
}

// Example: v 128 gives 128000 / 256 = 500 and v 256 gives 1000, the full gain.
int32_t video_volume_gain(int64_t v) { return int32_t(std::clamp<int64_t>(v, 0, 256) * 1000 / 256); }

}  // namespace mv
