// The engine's main window on real SDL windows: the start-up speed test, and a screen object
// presented through the chosen path.
#include <gtest/gtest.h>

#include <cstdlib>

#include "graphics/display_object.h"
#include "graphics/presentation.h"
#include "host/engine.h"
#include "host/engine_window.h"
#include "host/host_state.h"
#include "host/input.h"
#include "platform/sdl/sdl_window_system.h"
#include "script/compiled_set.h"

namespace mv {
namespace {

TEST(EngineOnSdl, SpeedTestChoosesAPathAndTheMainWindowShowsItsScreenObject) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display (run under xvfb-run)";
  std::string error;
  std::unique_ptr<WindowSystem> ws = open_sdl_window_system({}, &error);
  if (!ws) GTEST_SKIP() << "no SDL video: " << error;
  SdlClock clock;
  HeadlessDialogs dialogs(false);
  MemoryFileSystem fs;
  PlatformServices services{&clock, &dialogs, &fs, ws.get()};
  services.window_system = ws.get();
  Engine engine(services);
  engine.scripts->config.width = 320;
  engine.scripts->config.height = 240;
  engine.scripts->config.window_frame = 1;
  ASSERT_EQ(open_main_window(engine), 0);

  engine.presentation->test_ms = 30;
  PresentPath path = choose_present_path(engine);
  const auto& counts = engine.presentation->test_counts;
  EXPECT_GT(counts[0], 0u);
  EXPECT_GT(counts[1], 0u);
  EXPECT_EQ(path, counts[1] > counts[0] ? PresentPath::renderer : PresentPath::surface);

  DisplayObject screen;
  ASSERT_TRUE(allocate_pixels(screen, 320, 240));
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x) {
      uint8_t* p = screen.pixel_at(x, y);
      p[0] = uint8_t(x), p[1] = uint8_t(y), p[2] = 0x80, p[3] = 0xFF;
    }
  screen.changed = 1;
  engine.windows->windows[0].screen = &screen;
  show_engine_window(engine, 0);
  for (int i = 0; i < 10; ++i) {
    pump_window_events(engine);
    poll_input(engine);
  }
  ASSERT_EQ(present_window(engine, 0), 0);
  Presenter* p = ws->presenter(engine.windows->windows[0].handle, path);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->path(), path);
  std::vector<uint8_t> shown;
  int32_t w = 0, h = 0;
  ASSERT_TRUE(p->read_back(shown, w, h));
  ASSERT_EQ(w, 320);
  ASSERT_EQ(h, 240);
  for (auto [x, y] : {std::pair{0, 0}, {319, 239}, {100, 200}}) {
    const uint8_t* px = &shown[(size_t(y) * 320 + size_t(x)) * 4];
    EXPECT_EQ(px[0], uint8_t(x));
    EXPECT_EQ(px[1], uint8_t(y));
    EXPECT_EQ(px[2], 0x80);
  }
  // Closing without asking ends the engine and forgets the window.
  engine.windows->windows[0].close_mode = kCloseQuit;
  handle_close_request(engine, 0);
  EXPECT_TRUE(engine.stop);
  EXPECT_FALSE(engine.host->running);
  EXPECT_EQ(engine.windows->windows[0].handle, 0u);
}

}  // namespace
}  // namespace mv
