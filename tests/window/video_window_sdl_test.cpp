// The video window on a real SDL window: the movie's picture reaches the screen in its
// rectangle, over window 0's picture; a movie with sound plays through SDL's dummy output on
// the real clock, its pictures following what the device took.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "graphics/display_tree.h"
#include "graphics/presentation.h"
#include "graphics/video_window.h"
#include "host/engine.h"
#include "host/engine_window.h"
#include "host/frame_loop.h"
#include "host/input.h"
#include "host/start_engine.h"
#include "platform/audio_device.h"
#include "platform/sdl/sdl_window_system.h"
#include "sound/sound_state.h"
#include "sound/sound_system.h"
#include "support/process.h"
#include "script/compiled_set.h"
#include "support/test_paths.h"

namespace mv {
namespace {

// Window 0 at 320 x 240, shown, its events handled.
void open_window_zero(Engine& engine) {
  engine.scripts->config.width = 320;
  engine.scripts->config.height = 240;
  engine.scripts->config.window_frame = 1;
  ASSERT_EQ(open_main_window(engine), 0);
  ASSERT_EQ(create_startup_display_tree(engine, 320, 240), 0);
  attach_window_screens(engine);
  show_engine_window(engine, 0);
  for (int i = 0; i < 10; ++i) pump_window_events(engine);
}

// Starts `file` in a 100 x 80 rectangle at (40, 30).
VideoWindowRequest playing_at_40_30(const char* file) {
  VideoWindowRequest play;
  play.file = file;
  play.x = {{0, 40}};
  play.y = {{0, 30}};
  play.width = {{0, 100}};
  play.height = {{0, 80}};
  play.control = 1;
  return play;
}

// Mean grey of a rectangle of what window 0 shows on the screen; -1 when it cannot be read.
double shown_grey(Engine& engine, int x0, int y0, int width, int height) {
  Presenter* p = window_presenter(engine, 0);
  std::vector<uint8_t> shown;
  int32_t w = 0, h = 0;
  if (!p || !p->read_back(shown, w, h) || w < x0 + width || h < y0 + height) return -1;
  double sum = 0;
  for (int y = y0; y < y0 + height; ++y)
    for (int x = x0; x < x0 + width; ++x) {
      const uint8_t* px = &shown[(size_t(y) * size_t(w) + size_t(x)) * 4];
      sum += (px[0] + px[1] + px[2]) / 3.0;
    }
  return sum / (width * height);
}

TEST(VideoWindowOnSdl, TheRectangleShowsTheMovieFrame) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display (run under xvfb-run)";
  if (std::string why = test::testmedia_missing(); !why.empty()) GTEST_SKIP() << why;
  std::string error;
  std::unique_ptr<WindowSystem> ws = open_sdl_window_system({}, &error);
  if (!ws) GTEST_SKIP() << "no SDL video: " << error;
  VirtualClock clock;
  HeadlessDialogs dialogs(false);
  DiskFileSystem files(test::testmedia_dir() + "/video/avi/generated");
  PlatformServices services{&clock, &dialogs, &files, ws.get()};
  services.window_system = ws.get();
  Engine engine(services);
  ASSERT_NO_FATAL_FAILURE(open_window_zero(engine));
  ASSERT_TRUE(redraw_windows(engine));

  VideoWindowRequest play = playing_at_40_30("raw-bgr24-32x24-10f-gray.avi");
  ASSERT_EQ(play_video_window(engine, play), 0);
  // The clip runs at 10 frames per second: frame 2 at 250 ms.
  clock.advance(250);
  tick_video_window(engine, false);
  EXPECT_NEAR(shown_grey(engine, 40, 30, 100, 80), 51, 1);
  EXPECT_NEAR(shown_grey(engine, 200, 150, 50, 50), 0, 1);  // window 0's own black picture
}

// Half a second dark grey, half a second light grey, under a mono tone: played in mode 0 until
// it ends, the last picture stays in the rectangle and the mix holds the tone.
TEST(VideoWindowOnSdl, AMovieWithSoundPlaysThroughTheDummyOutput) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display (run under xvfb-run)";
  if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg is not installed";
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  std::unique_ptr<AudioDevice> audio = open_sdl_audio_device();
  if (!audio) GTEST_SKIP() << "SDL has no dummy audio driver here";
  std::string error;
  std::unique_ptr<WindowSystem> ws = open_sdl_window_system({}, &error);
  if (!ws) GTEST_SKIP() << "no SDL video: " << error;
  test::TempDir dir;
  test::RunResult made = test::run_shell(
      "ffmpeg -v error -f lavfi -i \"color=c=0x404040:s=32x24:r=10:d=0.5[a];color=c=0xC0C0C0:s=32x24:r=10:d=0.5[b];"
      "[a][b]concat\" -f lavfi -i sine=frequency=440:duration=1 -c:v rawvideo -pix_fmt bgr24 -c:a pcm_s16le " +
      dir.path() + "/tone.avi 2>&1");
  ASSERT_EQ(made.status, 0) << made.out;
  SystemClock clock;
  HeadlessDialogs dialogs(false);
  DiskFileSystem files(dir.path());
  PlatformServices services{&clock, &dialogs, &files, ws.get()};
  services.window_system = ws.get();
  services.audio = audio.get();
  Engine engine(services);
  engine.scripts->config.sound_enabled = 1;
  engine.frame->windowed = true;
  ASSERT_NO_FATAL_FAILURE(open_window_zero(engine));
  record_sound(engine);
  start_sound(engine, SoundTicks::thread);
  ASSERT_TRUE(engine.sound && engine.sound->mixer);

  VideoWindowRequest play = playing_at_40_30("tone.avi");
  play.mode = 0;
  ASSERT_EQ(play_video_window(engine, play), 0);
  const int buffer = engine.video_window->sound.buffer;
  ASSERT_GE(buffer, 0);
  // The device calls back at its own pace; the frame side ticks the player meanwhile.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (video_window_playing(engine) && std::chrono::steady_clock::now() < give_up) {
    pump_window_events(engine);
    tick_video_window(engine, false);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_FALSE(video_window_playing(engine));
  // It ended when the device had taken the movie's second of sound, not before.
  uint64_t played = 0;
  ASSERT_TRUE(engine.sound->mixer->frames_played(buffer, &played));
  EXPECT_GE(played, uint64_t(audio->rate()) * 9 / 10);

  EXPECT_NEAR(shown_grey(engine, 40, 30, 100, 80), 192, 2);

  ShutdownEngine(engine);
  EXPECT_FALSE(engine.sound->mixer->frames_played(buffer, nullptr));
  std::vector<int16_t> mix = take_sound_recording(engine, nullptr);
  double energy = 0;
  for (size_t i = 0; i < mix.size(); i += 2) energy += double(mix[i]) * mix[i];
  // The tone's RMS is 4096 / sqrt(2) over its second; the mix is longer than that.
  EXPECT_GT(std::sqrt(energy / double(std::max<size_t>(mix.size() / 2, 1))), 1000);
}

}  // namespace
}  // namespace mv
