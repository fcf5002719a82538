// The video window on headless windows and the virtual clock: what each mode does with the
// file, start, stop, the end and close; where the picture goes; when the frame loop may
// present; the errors; the volume curves; and real MPEG-1 and WMV files made by ffmpeg. With
// sound on a memory device: the movie's sound on the mixer, its levels, and pictures timed by
// the samples played.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "graphics/presentation.h"
#include "graphics/video_window.h"
#include "host/start_engine.h"
#include "platform/audio_device.h"
#include "platform/video_decoder.h"
#include "sound/sound_state.h"
#include "sound/sound_system.h"
#include "support/process.h"
#include "support/reports.h"
#include "support/test_paths.h"
#include "window_fixture.h"

namespace mv {
namespace {

using Request = VideoWindowRequest;

class VideoWindow : public test::WindowFixture {
 protected:
  void SetUp() override {
    open_main();
    ASSERT_EQ(create_startup_display_tree(engine, 640, 480), 0);
    attach_window_screens(engine);
    engine.platform.video = &scripted;
    fs.add_file("movie.avi", "RIFF");
  }
  // The redraw step of a frame: window 0 is presented unless the video covers it, then the
  // player moves on.
  void frame(uint32_t ms) {
    clock.advance(ms);
    const bool redraw = frame_loop_may_present(engine);
    if (redraw) redraw_windows(engine);
    tick_video_window(engine, redraw);
  }
  // Mean grey of a rectangle of what window 0 shows.
  double shown(int x, int y, int w, int h) {
    auto* win = windows.window(window(0).handle);
    double sum = 0;
    for (int j = y; j < y + h; ++j)
      for (int i = x; i < x + w; ++i) {
        const uint8_t* p = win->pixels.data() + (size_t(j) * 640 + size_t(i)) * 4;
        sum += (p[0] + p[1] + p[2]) / 3.0;
      }
    return sum / (w * h);
  }
  int64_t value(int which) { return video_window_value(engine, which); }
  static Request file(const char* name, std::optional<int64_t> mode = std::nullopt) {
    Request r;
    r.file = name;
    r.mode = mode;
    return r;
  }
  static Request control(int64_t c) {
    Request r;
    r.control = c;
    return r;
  }

  static bool have_ffmpeg() { return std::system("command -v ffmpeg >/dev/null 2>&1") == 0; }
  // A movie made by ffmpeg from `options` (inputs and codecs) in a temporary folder, which
  // becomes the engine's files, played by the codec library.
  void make_movie(const std::string& options, const std::string& name) {
    if (!movies) {
      movies = std::make_unique<test::TempDir>();
      disk = std::make_unique<DiskFileSystem>(movies->path());
      engine.platform.files = disk.get();
      engine.platform.video = nullptr;
    }
    test::RunResult made = test::run_shell("ffmpeg -v error " + options + " " + movies->path() + "/" + name + " 2>&1");
    ASSERT_EQ(made.status, 0) << made.out;
  }

  ScriptedVideoDecoder scripted;  // 10 pictures of 100 ms, grey 10 k + 5
  std::unique_ptr<test::TempDir> movies;
  std::unique_ptr<DiskFileSystem> disk;
};

TEST_F(VideoWindow, ModeOneRemembersTheFileAndEachStartPlaysFromTheBeginning) {
  ASSERT_EQ(play_video_window(engine, file("Movie.AVI")), 0);
  EXPECT_EQ(value(0), 0);
  EXPECT_EQ(value(3), 640);  // the rectangle covers window 0
  EXPECT_EQ(value(4), 480);
  EXPECT_TRUE(frame_loop_may_present(engine));
  EXPECT_EQ(scripted.opened(), 0);  // nothing plays before the start

  ASSERT_EQ(play_video_window(engine, control(1)), 0);
  EXPECT_EQ(value(0), 1);
  EXPECT_FALSE(frame_loop_may_present(engine));
  EXPECT_NEAR(shown(0, 0, 640, 480), 5, 0.01);
  frame(250);
  EXPECT_NEAR(shown(100, 100, 10, 10), 25, 0.01);

  ASSERT_EQ(play_video_window(engine, control(0)), 0);
  EXPECT_EQ(value(0), 0);
  frame(300);  // window 0 is presented again, the stopped picture over it
  EXPECT_NEAR(shown(0, 0, 640, 480), 25, 0.01);

  ASSERT_EQ(play_video_window(engine, control(1)), 0);
  EXPECT_NEAR(shown(0, 0, 640, 480), 5, 0.01);
  frame(500);
  EXPECT_NEAR(shown(0, 0, 640, 480), 55, 0.01);
  frame(600);  // past the end: the player goes and window 0 shows its own picture
  EXPECT_EQ(value(0), 0);
  EXPECT_TRUE(frame_loop_may_present(engine));
  EXPECT_NEAR(shown(0, 0, 640, 480), 0, 0.01);
  // The file is still remembered.
  ASSERT_EQ(play_video_window(engine, control(1)), 0);
  EXPECT_EQ(value(0), 1);
}

TEST_F(VideoWindow, ModeZeroMakesTheWindowWithTheFileAndResumes) {
  Request r = file("movie.avi", 0);
  r.x = {{0, 10}};
  r.y = {{0, 20}};
  r.width = {{0, 100}};
  r.height = {{0, 50}};
  ASSERT_EQ(play_video_window(engine, r), 0);
  EXPECT_EQ(value(0), 0);
  EXPECT_FALSE(frame_loop_may_present(engine));  // the window exists
  EXPECT_NEAR(shown(10, 20, 100, 50), 5, 0.01);
  EXPECT_NEAR(shown(200, 200, 10, 10), 0, 0.01);  // outside the rectangle
  Request grow;
  grow.width = {{1, 20}};  // operators apply to the stored rectangle
  ASSERT_EQ(play_video_window(engine, grow), 0);
  EXPECT_EQ(value(3), 120);

  ASSERT_EQ(play_video_window(engine, control(1)), 0);
  frame(300);
  EXPECT_NEAR(shown(10, 20, 120, 50), 35, 0.01);
  ASSERT_EQ(play_video_window(engine, control(0)), 0);
  frame(500);
  EXPECT_NEAR(shown(10, 20, 120, 50), 35, 0.01);
  ASSERT_EQ(play_video_window(engine, control(1)), 0);  // resumes where it stopped
  frame(100);
  EXPECT_NEAR(shown(10, 20, 120, 50), 45, 0.01);
  frame(2000);  // the end: the last picture stays until the window is closed
  EXPECT_EQ(value(0), 0);
  EXPECT_FALSE(frame_loop_may_present(engine));
  EXPECT_NEAR(shown(10, 20, 120, 50), 95, 0.01);

  Request loud;
  loud.volume = 100;
  ASSERT_EQ(play_video_window(engine, loud), 0);
  EXPECT_EQ(value(5), 100);
  close_video_window(engine);
  EXPECT_EQ(value(5), 256);
  EXPECT_TRUE(frame_loop_may_present(engine));
  EXPECT_NEAR(shown(10, 20, 120, 50), 0, 0.01);  // window 0 repainted
  // A new file without rectangle arguments covers window 0 again.
  ASSERT_EQ(play_video_window(engine, file("movie.avi")), 0);
  EXPECT_EQ(value(1), 0);
  EXPECT_EQ(value(3), 640);
}

TEST_F(VideoWindow, AFasterMovieKeepsItsRateInThePacingWait) {
  scripted.script().frame_ms = 33;  // 30 pictures a second
  scripted.script().frame_count = 100;
  engine.frame->frame_rate = 20;
  reset_frame_pacing(engine);
  ASSERT_EQ(play_video_window(engine, file("movie.avi")), 0);
  ASSERT_EQ(play_video_window(engine, control(1)), 0);
  auto* win = windows.window(window(0).handle);
  const int before = win->presents;
  for (int i = 0; i < 20; ++i) {
    frame_pace(engine);
    tick_video_window(engine, false);
  }
  // One second: every picture of the movie was shown, not one per game frame.
  EXPECT_GE(win->presents - before, 29);
  EXPECT_NEAR(shown(0, 0, 640, 480), (30 * 10 + 5) & 255, 0.01);  // picture 30 at 1000 ms
}

TEST_F(VideoWindow, Errors) {
  EXPECT_EQ(play_video_window(engine, control(1)), -1);  // mode 1, no file
  EXPECT_TRUE(test::reported(engine, video_window_error::no_file));
  EXPECT_EQ(play_video_window(engine, file("absent.avi")), -1);
  EXPECT_TRUE(test::reported(engine, video_window_error::not_found));
  scripted.script().open_status = VideoOpenStatus::no_decoder;
  EXPECT_EQ(play_video_window(engine, file("movie.avi", 0)), -1);
  EXPECT_TRUE(test::reported(engine, video_window_error::cannot_open));
  EXPECT_TRUE(frame_loop_may_present(engine));
  EXPECT_EQ(play_video_window(engine, file("movie.avi", 1)), 0);
  EXPECT_EQ(play_video_window(engine, control(1)), -1);
  EXPECT_TRUE(test::reported(engine, video_window_error::cannot_play));
  EXPECT_EQ(value(0), 0);
}

TEST(VideoWindowVolume, CurvesOfBothModes) {
  struct Case {
    int64_t v;
    int32_t level, gain;
  };
  const Case cases[] = {{256, 0, 1000}, {128, -1204, 500}, {64, -2408, 250}, {1, -9632, 3},
                        {0, -10000, 0}, {-5, -10000, 0}, {300, 0, 1000}, {INT64_MAX, 0, 1000}};
  for (const Case& c : cases) {
    EXPECT_EQ(video_volume_level(c.v), c.level) << c.v;
    EXPECT_EQ(video_volume_gain(c.v), c.gain) << c.v;
  }
}

TEST_F(VideoWindow, MpegAndWmvMoviesMadeByFfmpegPlay) {
  if (!have_ffmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  for (const char* name : {"grey.mpg", "grey.wmv"}) {
    SCOPED_TRACE(name);
    const char* codec = std::string(name).ends_with(".mpg") ? "mpeg1video" : "wmv2";
    ASSERT_NO_FATAL_FAILURE(
        make_movie(std::string("-f lavfi -i color=c=0x808080:s=64x48:r=25:d=1 -c:v ") + codec + " -q:v 2", name));
    ASSERT_EQ(play_video_window(engine, file(name)), 0);
    ASSERT_EQ(play_video_window(engine, control(1)), 0);
    frame(400);
    EXPECT_EQ(value(0), 1);
    EXPECT_NEAR(shown(0, 0, 640, 480), 128, 3);
    frame(1000);
    EXPECT_EQ(value(0), 0);  // ended
  }
}

// The same window with sound: a memory device ticked by the virtual clock, the mix recorded.
class VideoWindowSound : public VideoWindow {
 protected:
  void SetUp() override {
    VideoWindow::SetUp();
    engine.scripts->config.sound_enabled = 1;
    engine.platform.audio = &device;
    record_sound(engine);
    start_sound(engine, SoundTicks::frames);
    ASSERT_TRUE(engine.sound && engine.sound->mixer);
  }
  void TearDown() override { ShutdownEngine(engine); }
  Mixer& mixer() { return *engine.sound->mixer; }
  // Forgets what was mixed so far: rms measures from here.
  void restart_mix() {
    take_sound_recording(engine, nullptr);
    mix.clear();
  }
  // Root mean square of the left side of what was mixed since the start or restart_mix, from
  // `from_ms` to `to_ms` of it.
  double rms(int from_ms, int to_ms) {
    std::vector<int16_t> more = take_sound_recording(engine, nullptr);
    mix.insert(mix.end(), more.begin(), more.end());
    const size_t from = size_t(from_ms) * 441 / 10, to = std::min(size_t(to_ms) * 441 / 10, mix.size() / 2);
    double sum = 0;
    for (size_t i = from; i < to; ++i) sum += double(mix[2 * i]) * mix[2 * i];
    return to > from ? std::sqrt(sum / double(to - from)) : 0;
  }

  MemoryAudioDevice device;
  std::vector<int16_t> mix;
};

TEST_F(VideoWindowSound, PicturesFollowTheSamplesTheMixerPlayed) {
  scripted.script().audio_level = 1000;
  ASSERT_EQ(play_video_window(engine, file("movie.avi")), 0);
  ASSERT_EQ(play_video_window(engine, control(1)), 0);
  const int buffer = engine.video_window->sound.buffer;
  ASSERT_GE(buffer, 0);
  frame(250);
  EXPECT_NEAR(shown(0, 0, 640, 480), 25, 0.01);
  // The device stops taking samples: the clock runs on, the picture does not.
  mixer().stop(buffer);
  frame(300);
  EXPECT_NEAR(shown(0, 0, 640, 480), 25, 0.01);
  mixer().play(buffer, true);
  frame(300);  // 540 ms heard (the device plays in 20 ms ticks)
  EXPECT_NEAR(shown(0, 0, 640, 480), 55, 0.01);
  EXPECT_NEAR(rms(100, 200), 1000, 2);  // the movie's sound at v = 256

  ASSERT_EQ(play_video_window(engine, control(0)), 0);  // a stop keeps the buffer, stopped
  int32_t volume = 0;
  EXPECT_TRUE(mixer().levels(buffer, &volume, nullptr, nullptr));
  restart_mix();
  frame(500);
  EXPECT_NEAR(rms(100, 400), 0, 0.01);
  frame(1000);  // nothing moves while stopped
  EXPECT_NEAR(shown(0, 0, 640, 480), 55, 0.01);
  ASSERT_EQ(play_video_window(engine, control(1)), 0);  // mode 1: a new player and buffer
  EXPECT_NEAR(shown(0, 0, 640, 480), 5, 0.01);
  const int again = engine.video_window->sound.buffer;
  ASSERT_GE(again, 0);
  frame(1200);  // the end releases the player and its sound
  EXPECT_EQ(value(0), 0);
  EXPECT_EQ(engine.video_window->sound.buffer, -1);
  EXPECT_FALSE(mixer().levels(again, nullptr, nullptr, nullptr));
}

TEST_F(VideoWindowSound, CloseAndShutdownReleaseTheStreamBeforeTheMixerStops) {
  scripted.script().audio_level = 1000;
  ASSERT_EQ(play_video_window(engine, file("movie.avi", 0)), 0);
  ASSERT_EQ(play_video_window(engine, control(1)), 0);
  int buffer = engine.video_window->sound.buffer;
  ASSERT_GE(buffer, 0);
  frame(100);
  close_video_window(engine);
  EXPECT_FALSE(mixer().levels(buffer, nullptr, nullptr, nullptr));
  restart_mix();
  frame(200);
  EXPECT_NEAR(rms(0, 200), 0, 0.01);

  ASSERT_EQ(play_video_window(engine, file("movie.avi", 0)), 0);
  ASSERT_EQ(play_video_window(engine, control(1)), 0);
  buffer = engine.video_window->sound.buffer;
  frame(100);
  ShutdownEngine(engine);
  EXPECT_TRUE(frame_loop_may_present(engine));
  EXPECT_FALSE(mixer().levels(buffer, nullptr, nullptr, nullptr));  // the mixer itself stays
}

TEST_F(VideoWindowSound, NoSoundInTheMovieLeavesTheEngineClockInCharge) {
  ASSERT_EQ(play_video_window(engine, file("movie.avi")), 0);
  ASSERT_EQ(play_video_window(engine, control(1)), 0);
  EXPECT_EQ(engine.video_window->sound.buffer, -1);
  mixer().stop(0);  // whatever the device does, the clock times the movie
  frame(250);
  EXPECT_NEAR(shown(0, 0, 640, 480), 25, 0.01);
}

// A mono tone made by ffmpeg into an AVI with 16-bit PCM: the level the mix hears at v = 128 against
// v = 256, for both modes' curves.
TEST_F(VideoWindowSound, ToneLevelsOfBothModes) {
  if (!have_ffmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  ASSERT_NO_FATAL_FAILURE(make_movie(
      "-f lavfi -i color=c=0x808080:s=32x24:r=10:d=1 -f lavfi -i sine=frequency=440:duration=1 "
      "-ar 22050 -c:v rawvideo -pix_fmt bgr24 -c:a pcm_s16le",
      "tone.avi"));
  // ffmpeg's sine is mono and peaks at an eighth of full scale, 4096; each side plays it whole.
  const double full = 4096 / std::sqrt(2.0);
  struct Case {
    int64_t mode, volume;
    double gain;
  };
  for (const Case& c : {Case{1, 256, 1.0}, Case{1, 128, 0.25}, Case{0, 128, 0.5}, Case{0, 0, 0.0}}) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " v " << c.volume);
    Request r = file("tone.avi", c.mode);
    r.volume = c.volume;
    r.control = 1;
    ASSERT_EQ(play_video_window(engine, r), 0);
    restart_mix();
    frame(600);
    EXPECT_NEAR(rms(100, 500), full * c.gain, full * 0.02);
    EXPECT_NEAR(shown(0, 0, 640, 480), 128, 3);
    close_video_window(engine);
  }
}

// Sound stamped later than the pictures starts after silence; sound stamped before them is
// cut: each plays with the pictures of its time (Matroska keeps the stamps ffmpeg gives).
TEST_F(VideoWindowSound, SoundStartsWithThePicturesOfItsTime) {
  if (!have_ffmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  struct Case {
    const char* name;
    const char* options;
    int heard_from, heard_to, silent_from, silent_to;
  };
  const Case cases[] = {
      {"late.mkv", "-f lavfi -i color=c=0x808080:s=32x24:r=10:d=1 -itsoffset 0.4 -f lavfi -i sine=frequency=440:duration=0.6",
       500, 900, 20, 300},
      {"early.mkv", "-itsoffset 0.4 -f lavfi -i color=c=0x808080:s=32x24:r=10:d=1 -f lavfi -i sine=frequency=440:duration=0.7",
       20, 250, 350, 600},
  };
  const double full = 4096 / std::sqrt(2.0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(make_movie(std::string(c.options) + " -c:v mpeg4 -c:a pcm_s16le", c.name));
    Request r = file(c.name, 0);
    r.control = 1;
    ASSERT_EQ(play_video_window(engine, r), 0);
    restart_mix();
    frame(1000);
    EXPECT_NEAR(rms(c.heard_from, c.heard_to), full, full * 0.05);
    EXPECT_LT(rms(c.silent_from, c.silent_to), full * 0.05);
    close_video_window(engine);
  }
}

// A rectangle that reaches out of window 0, up to far beyond any picture size: only its
// visible part is computed and it lands where the whole rectangle would put it. The movie's
// left half is black, its right half white: a column shows the bilinear ramp between source
// pixels 15 and 16 at its place in the whole rectangle.
TEST_F(VideoWindow, ARectanglePartlyOutsideShowsItsVisiblePart) {
  if (!have_ffmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  ASSERT_NO_FATAL_FAILURE(
      make_movie("-f lavfi -i color=c=black:s=16x24:r=10:d=1,pad=32:24:0:0:white -c:v rawvideo -pix_fmt bgr24", "halves.avi"));
  struct Case {
    int64_t x, y, width, height;
  };
  const Case cases[] = {{-320, -100, 1280, 300}, {320 - 500000, -1000000, 1000000, 3000000},
                        {320 - 500000 + 5000, -5, 1000000, 400}, {320 - (INT64_C(1) << 40), -5, INT64_C(1) << 41, 400},
                        {-16, 0, 32, 24}};  // the movie's own size, half of it out
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << " " << c.width);
    Request r = file("halves.avi", 0);
    r.x = {{0, c.x}};
    r.y = {{0, c.y}};
    r.width = {{0, c.width}};
    r.height = {{0, c.height}};
    ASSERT_EQ(play_video_window(engine, r), 0);
    const int bottom = int(std::min<int64_t>(c.y + c.height, 480));
    for (int column : {0, 8, 15, 100, 300, 310, 320, 330, 340, 500, 639}) {
      if (column >= c.x + c.width) continue;
      const double at = (double(column - c.x) + 0.5) * 32.0 / double(c.width) - 0.5;
      EXPECT_NEAR(shown(column, 0, 1, bottom), 255 * std::clamp(at - 15, 0.0, 1.0), 1.5) << column;
    }
    if (bottom < 480) {
      EXPECT_NEAR(shown(0, bottom, 640, 480 - bottom), 0, 0.01);  // window 0 below
    }
    close_video_window(engine);
  }
  // Nothing of it inside: nothing drawn, and the movie still runs to its end.
  Request away = file("halves.avi", 1);
  away.x = {{0, 700}};
  away.control = 1;
  ASSERT_EQ(play_video_window(engine, away), 0);
  frame(1500);
  EXPECT_EQ(value(0), 0);
  EXPECT_NEAR(shown(0, 0, 640, 480), 0, 0.01);
}

}  // namespace
}  // namespace mv
