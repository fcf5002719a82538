/*
 * Drives a run in real windows. run_windowed sets the presentation and frame flags, then starts
 * the engine with open_windows as its window step. It runs the frame loop either here or on a
 * frame thread, and always ends with ShutdownEngine. request_quit is the common way out: it sets
 * the stop flag and, when window 0 is open, blacks it and closes it with kCloseQuit.
 * capture_window_png and raise_main_window act only on open windows.
 */
#include "host/window_runner.h"

#include <cstring>
#include <fstream>
#include <vector>

#include "graphics/composer.h"
#include "graphics/display_object.h"
#include "graphics/presentation.h"
#include "graphics/screenshot.h"
#include "host/engine.h"
#include "host/engine_window.h"
#include "host/frame_loop.h"
#include "host/frame_thread.h"
#include "host/host_state.h"
#include "host/input.h"
#include "host/start_engine.h"
#include "platform/instance_lock.h"
#include "script/compiled_set.h"
#include "script/errors.h"
#include "sound/sound_system.h"

namespace mv {
namespace {

// The window part of the start-up: the main window (hidden until the first frame), its screen
// object, the present path and the joysticks.
int open_windows(Engine& engine) {
  // When the main window cannot open, screens, present path and joysticks are left untouched.
  if (open_main_window(engine) != 0) return 1;
  attach_window_screens(engine);
  choose_present_path(engine);
  detect_joysticks(engine);
  return 0;
}

bool window_open(const Engine& engine, int index) {
  const EngineWindow& w = engine.windows->windows[size_t(index)];
  return w.state == 1 && w.handle != 0;
}

}  // namespace

void request_quit(Engine& engine) {
  engine.stop = true;
  if (!window_open(engine, 0)) return;
  paint_window_black(engine, 0);
  // kCloseQuit is set just before closing, so close_engine_window ends the run without asking.
  engine.windows->windows[0].close_mode = kCloseQuit;
  close_engine_window(engine, 0);
}

void raise_main_window(Engine& engine) {
  if (!window_open(engine, 0)) return;
  WindowSystem& ws = window_system(engine);
  const WindowHandle h = engine.windows->windows[0].handle;
  // Restored first, so a minimised window comes back before being shown and activated.
  if (ws.minimised(h)) ws.restore(h);
  ws.show(h);
  ws.activate(h);
}

int capture_window_png(Engine& engine, int index, const std::string& path) {
  if (index < 0 || index >= kEngineWindows || !window_open(engine, index)) return -1;
  const EngineWindow& w = engine.windows->windows[size_t(index)];
  // Only window 0 uses the present path chosen at start-up; the others are read through the
  // surface.
  PresentPath p = index == 0 ? engine.presentation->path : PresentPath::surface;
  Presenter* presenter = window_system(engine).presenter(w.handle, p);
  std::vector<uint8_t> shown;
  int32_t width = 0, height = 0;
  if (!presenter || !presenter->read_back(shown, width, height)) return -1;
  // The read-back must hold 4 bytes per pixel for the whole picture; a shorter buffer gives -1.
  if (width < 1 || height < 1 || shown.size() < size_t(width) * size_t(height) * 4) return -1;
  DisplayObject picture;
  if (!allocate_pixels(picture, width, height)) return -1;
  for (int32_t y = 0; y < height; ++y)
    std::memcpy(picture.row_from_top(y), shown.data() + size_t(y) * picture.stride(), picture.stride());
  std::vector<uint8_t> png;
  if (!encode_png_rgb(picture, png)) return -1;
  // An existing file at `path` is overwritten.
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (!f) return -1;
  f.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
  return f.good() ? 0 : -1;
}

namespace {

// The frames of a started windowed run until it ends, then the window's last picture (and its
// capture) and the way out. Runs on the main thread, or on the frame thread in frame-thread mode.
RunOutcome run_window_frames(Engine& engine, const WindowLimits& limits) {
  uint64_t frames = 0;
  bool limit_reached = false, window_closed = false;
  for (;;) {
    // A negative limit means none; a limit of 0 stops before any window event is handled.
    if (limits.frame_limit >= 0 && frames >= uint64_t(limits.frame_limit)) {
      limit_reached = true;
      break;
    }
    if (!pump_window_events(engine)) {
      window_closed = true;
      break;
    }
    poll_input(engine);
    if (limits.instance_lock && limits.instance_lock->take_raise_request()) raise_main_window(engine);
    if (frames == 0 && limits.on_first_pass) limits.on_first_pass();
    // True when the script pass ends the run.
    bool end = run_frame(engine);
    ++frames;
    // The host stopping mid-frame is treated like a closed window.
    if (!engine.host->running) {
      window_closed = true;
      break;
    }
    if (end) break;
  }

  RunOutcome out;
  // A closed window is a normal end, except when the engine stopped with errors reported and no
  // end requested. Then finish_run builds the outcome, as it does for a frame limit or a script
  // end.
  if (window_closed && !(engine.stop && !engine.error_report->numbers.empty() && !engine.end_requested)) {
    out.frames = frames;  // closing the window is a normal end
  } else {
    out = finish_run(engine, frames, limit_reached);
  }
  if (window_open(engine, 0)) {
    // What the last script pass drew is shown before the window goes.
    redraw_windows(engine);
    // A failed capture turns a zero exit status into 1 and leaves a nonzero one as it is.
    if (!limits.capture_path.empty() && capture_window_png(engine, 0, limits.capture_path) != 0 &&
        out.exit_status == 0)
      out.exit_status = 1;
  }
  request_quit(engine);
  return out;
}

}  // namespace

RunOutcome run_windowed(Engine& engine, const WindowLimits& limits) {
  // A screen saver draws through the window surface.
  engine.presentation->choice = engine.windows->screen_saver_build ? PathChoice::surface : limits.path;
  engine.presentation->compose = compose_window_screen;
  engine.presentation->cache = limits.present_cache;
  engine.presentation->cache_tag = limits.present_cache_tag;
  engine.presentation->force_test = limits.present_test;
  engine.presentation->on_first_present = limits.on_first_present;
  engine.frame->windowed = true;
  engine.frame->composes = true;
  engine.frame->first_frame_shown = false;
  // A failed start-up still goes through request_quit and ShutdownEngine, and gives an error end
  // with exit status 1.
  if (start_engine(engine, open_windows) != 0) {
    request_quit(engine);
    ShutdownEngine(engine);
    RunOutcome out;
    out.end = RunEnd::error;
    out.exit_status = 1;
    return out;
  }
  enter_exact_fit(engine);
  // The frame thread is used when the limits force it or the configuration's mode is nonzero.
  RunOutcome out = limits.frame_thread || engine.scripts->config.frame_thread_mode != 0
                       ? run_on_frame_thread(engine, [&] { return run_window_frames(engine, limits); })
                       : run_window_frames(engine, limits);
  ShutdownEngine(engine);
  return out;
}

}  // namespace mv
