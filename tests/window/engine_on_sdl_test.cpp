// The engine's main window on real SDL windows: the start-up speed test and the choice it keeps
// for later starts, a screen object presented through the chosen path, and the menu bar in its
// strip above the picture.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "graphics/display_object.h"
#include "graphics/presentation.h"
#include "host/engine.h"
#include "host/engine_window.h"
#include "host/host_state.h"
#include "host/input.h"
#include "platform/sdl/sdl_window_system.h"
#include "platform/user_cache.h"
#include "script/compiled_set.h"
#include "services/menu_loop.h"
#include "services/menu_state.h"

namespace mv {
namespace {

// An engine on real SDL windows, made by each test once it knows there is a display.
class EngineOnSdl : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display (run under xvfb-run)";
    std::string error;
    ws = open_sdl_window_system({}, &error);
    if (!ws) GTEST_SKIP() << "no SDL video: " << error;
    PlatformServices services{&clock, &dialogs, &fs, ws.get()};
    services.window_system = ws.get();
    engine_ = std::make_unique<Engine>(services);
  }

  // Opens window 0 at the game size width x height.
  void open_main(int32_t width, int32_t height) {
    engine_->scripts->config.width = width;
    engine_->scripts->config.height = height;
    ASSERT_EQ(open_main_window(*engine_), 0);
  }

  std::unique_ptr<WindowSystem> ws;
  SdlClock clock;
  HeadlessDialogs dialogs{false};
  MemoryFileSystem fs;
  std::unique_ptr<Engine> engine_;
};

TEST_F(EngineOnSdl, SpeedTestChoosesAPathAndTheMainWindowShowsItsScreenObject) {
  Engine& engine = *engine_;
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

// Window 0's bar shows in a strip of 19 rows above the picture: the client area is that much
// taller, the strip has the bar's face and the picture starts below it.
TEST_F(EngineOnSdl, TheMenuBarShowsInItsStripAboveThePicture) {
  Engine& engine = *engine_;
  open_main(160, 120);
  if (HasFatalFailure()) return;
  DisplayObject screen;
  ASSERT_TRUE(allocate_pixels(screen, 160, 120));
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 160; ++x) {
      uint8_t* p = screen.pixel_at(x, y);
      p[0] = 0x10, p[1] = 0x20, p[2] = 0x30, p[3] = 0xFF;
    }
  screen.changed = 1;
  engine.windows->windows[0].screen = &screen;
  show_engine_window(engine, 0);
  Menu bar;
  bar.items.push_back({"File", 1, true, false, false, -1});
  menu_state(engine).bars[0].menus = {bar};
  std::vector<uint8_t> shown;
  int32_t w = 0, h = 0;
  for (int i = 0; i < 200 && h != 139; ++i) {
    pump_window_events(engine);
    show_menu_bars(engine);
    Presenter* p = ws->presenter(engine.windows->windows[0].handle, PresentPath::surface);
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(p->read_back(shown, w, h));
  }
  ASSERT_EQ(w, 160);
  ASSERT_EQ(h, 139);
  auto bgr = [&](int x, int y) {
    const uint8_t* px = &shown[(size_t(y) * 160 + size_t(x)) * 4];
    return uint32_t(px[0]) | uint32_t(px[1]) << 8 | uint32_t(px[2]) << 16;
  };
  EXPECT_EQ(bgr(150, 9), 0xD4D0C8u);    // the bar's face right of its title
  EXPECT_EQ(bgr(150, 19), 0x302010u);   // the picture's top row
  EXPECT_EQ(bgr(0, 138), 0x302010u);
}

// The speed test's choice is kept per display, window size and engine version: a later start
// takes it without testing, another version tests again, and a forced test replaces it.
TEST_F(EngineOnSdl, TheSpeedTestsChoiceIsKeptUntilTheVersionChangesOrATestIsForced) {
  Engine& engine = *engine_;
  open_main(160, 120);
  if (HasFatalFailure()) return;
  MemoryUserCache cache;
  PresentationState& p = *engine.presentation;
  p.test_ms = 10;
  p.cache = &cache;
  p.cache_tag = "1.0";
  const std::string display = ws->display_identity();
  ASSERT_FALSE(display.empty());
  const std::string key = present_cache_key(display, 160, 120, "1.0");
  auto name = [](PresentPath path) { return path == PresentPath::renderer ? "renderer" : "surface"; };

  const PresentPath measured = choose_present_path(engine);
  EXPECT_TRUE(p.tested);
  std::string kept;
  ASSERT_TRUE(cache.read(key, kept));
  EXPECT_EQ(kept, name(measured));

  // A kept choice is taken as it is, whichever it is.
  const PresentPath other = measured == PresentPath::renderer ? PresentPath::surface : PresentPath::renderer;
  cache.write(key, name(other));
  EXPECT_EQ(choose_present_path(engine), other);
  EXPECT_FALSE(p.tested);

  p.cache_tag = "1.1";
  choose_present_path(engine);
  EXPECT_TRUE(p.tested);
  p.cache_tag = "1.0";
  p.force_test = true;
  const PresentPath forced = choose_present_path(engine);
  EXPECT_TRUE(p.tested);
  ASSERT_TRUE(cache.read(key, kept));
  EXPECT_EQ(kept, name(forced));
}

}  // namespace
}  // namespace mv
