// The video window on a real SDL window: the movie's picture reaches the screen in its
// rectangle, over window 0's picture.
#include <gtest/gtest.h>

#include <cstdlib>

#include "graphics/display_tree.h"
#include "graphics/presentation.h"
#include "graphics/video_window.h"
#include "host/engine.h"
#include "host/engine_window.h"
#include "host/frame_loop.h"
#include "host/input.h"
#include "platform/sdl/sdl_window_system.h"
#include "script/compiled_set.h"
#include "support/test_paths.h"

namespace mv {
namespace {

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
  engine.scripts->config.width = 320;
  engine.scripts->config.height = 240;
  engine.scripts->config.window_frame = 1;
  ASSERT_EQ(open_main_window(engine), 0);
  ASSERT_EQ(create_startup_display_tree(engine, 320, 240), 0);
  attach_window_screens(engine);
  show_engine_window(engine, 0);
  for (int i = 0; i < 10; ++i) pump_window_events(engine);
  ASSERT_TRUE(redraw_windows(engine));

  VideoWindowRequest play;
  play.file = "raw-bgr24-32x24-10f-gray.avi";
  play.x = {{0, 40}};
  play.y = {{0, 30}};
  play.width = {{0, 100}};
  play.height = {{0, 80}};
  play.control = 1;
  ASSERT_EQ(play_video_window(engine, play), 0);
  // The clip runs at 10 frames per second: frame 2 at 250 ms.
  clock.advance(250);
  tick_video_window(engine, false);
  Presenter* p = window_presenter(engine, 0);
  ASSERT_NE(p, nullptr);
  std::vector<uint8_t> shown;
  int32_t w = 0, h = 0;
  ASSERT_TRUE(p->read_back(shown, w, h));
  ASSERT_EQ(w, 320);
  auto grey = [&](int x0, int y0, int ww, int hh) {
    double sum = 0;
    for (int y = y0; y < y0 + hh; ++y)
      for (int x = x0; x < x0 + ww; ++x) {
        const uint8_t* px = &shown[(size_t(y) * size_t(w) + size_t(x)) * 4];
        sum += (px[0] + px[1] + px[2]) / 3.0;
      }
    return sum / (ww * hh);
  };
  EXPECT_NEAR(grey(40, 30, 100, 80), 51, 1);
  EXPECT_NEAR(grey(200, 150, 50, 50), 0, 1);  // window 0's own black picture
}

}  // namespace
}  // namespace mv
