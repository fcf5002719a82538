/*
 * Tests how a display object reaches its headless platform window. The fixture fills a 640x480
 * object with pixels that encode their own coordinates and makes it the main window's screen. The
 * tests check how a changed area maps to a window rectangle read from bottom-up source rows, that
 * only the composed changed area is copied, that a failed composition stops the present, how black
 * painting and repainting behave, and which present path each window gets.
 */
#include "graphics/presentation.h"

#include <gtest/gtest.h>

#include "graphics/display_object.h"
#include "host/engine.h"
#include "host/window_fixture.h"

namespace mv::test {
namespace {

class PresentationTest : public WindowFixture {
 protected:
  void SetUp() override {
    open_main();
    ASSERT_TRUE(allocate_pixels(screen, 640, 480));
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) {
        // Bytes 0-2 hold x, y and x^y, truncated to a byte, so any shown pixel tells which source
        // pixel was copied; alpha is 255, which tells a drawn pixel from one still at 0.
        uint8_t* p = screen.pixel_at(x, y);
        p[0] = uint8_t(x), p[1] = uint8_t(y), p[2] = uint8_t(x ^ y), p[3] = 0xFF;
      }
    window(0).screen = &screen;
  }
  HeadlessWindowSystem::Window& platform_window() { return *windows.window(window(0).handle); }
  // The window buffer is 640 pixels wide with 4 bytes per pixel, indexed top-down.
  const uint8_t* shown(int x, int y) { return &platform_window().pixels[(size_t(y) * 640 + size_t(x)) * 4]; }

  DisplayObject screen;
};

TEST_F(PresentationTest, ChangedAreaMapsToWindowCoordinatesFromBottomUpRows) {
  screen.changed_area = {10, 20, 109, 69};
  PresentRect r;
  ASSERT_TRUE(changed_area_rect(screen, r));
  EXPECT_EQ(r.x, 10);
  EXPECT_EQ(r.y, 20);
  EXPECT_EQ(r.width, 100);
  EXPECT_EQ(r.height, 50);
  EXPECT_EQ(r.source_x, 10);
  // Source rows count from the bottom: the area's last row 69 gives 480 - 1 - 69 = 410.
  EXPECT_EQ(r.source_row, 410);
  screen.x = 5;
  screen.y = -3;
  ASSERT_TRUE(changed_area_rect(screen, r));
  // The object's position shifts the window rectangle, so 10 + 5 = 15 and 20 - 3 = 17, while the
  // source fields stay the same.
  EXPECT_EQ(r.x, 15);
  EXPECT_EQ(r.y, 17);
  // An area reaching past the object is cut to it; an empty one copies nothing.
  screen.changed_area = {-50, 400, 9999, 9999};
  ASSERT_TRUE(changed_area_rect(screen, r));
  EXPECT_EQ(r.source_x, 0);
  EXPECT_EQ(r.width, 640);
  // The area is clipped to 0..639 and 400..479, so the width is 640, the height is 80 and the
  // bottom row 479 maps to source row 0.
  EXPECT_EQ(r.height, 80);
  EXPECT_EQ(r.source_row, 0);
  screen.changed_area = {999999999, 999999999, -999999999, -999999999};
  EXPECT_FALSE(changed_area_rect(screen, r));
}

TEST_F(PresentationTest, OnlyTheComposedChangedAreaReachesTheWindow) {
  // The composer stands in for the real one and only sets the changed area that present_window
  // then copies.
  engine.presentation->compose = [](Engine&, DisplayObject& s) {
    s.changed_area = {10, 20, 109, 69};
    return 0;
  };
  screen.changed = 1;
  ASSERT_EQ(present_window(engine, 0), 0);
  EXPECT_EQ(platform_window().presents, 1);
  ASSERT_EQ(platform_window().last_rects.size(), 1u);
  EXPECT_EQ(shown(10, 20)[0], 10);
  EXPECT_EQ(shown(10, 20)[1], 20);
  EXPECT_EQ(shown(109, 69)[2], uint8_t(109 ^ 69));
  EXPECT_EQ(shown(110, 69)[3], 0);  // outside the area: never drawn
  EXPECT_EQ(shown(109, 70)[3], 0);
  // Unchanged objects are not composed or copied again.
  screen.changed = 0;
  ASSERT_EQ(present_window(engine, 0), 0);
  // The present count stays at 1, so nothing was presented again.
  EXPECT_EQ(platform_window().presents, 1);
}

TEST_F(PresentationTest, ACompositionFailureStopsBeforeAnythingIsDrawn) {
  engine.presentation->compose = [](Engine&, DisplayObject&) { return -1; };
  screen.changed = 1;
  EXPECT_EQ(present_window(engine, 0), -1);
  EXPECT_EQ(platform_window().presents, 0);
}

TEST_F(PresentationTest, AWindowWithNothingToShowIsPaintedBlackOnce) {
  screen.changed = 1;
  // With no compose function set, the object's whole area is copied.
  ASSERT_EQ(present_window(engine, 0), 0);  // no composer: the whole object
  EXPECT_EQ(shown(639, 479)[0], uint8_t(639));
  EXPECT_TRUE(window(0).cleared);
  screen.visible = 0;
  ASSERT_EQ(present_window(engine, 0), 0);
  // A hidden object leaves nothing to show, so the window is painted black and no longer counts as
  // cleared.
  EXPECT_FALSE(window(0).cleared);
  EXPECT_EQ(shown(639, 479)[0], 0);
  EXPECT_EQ(shown(639, 479)[3], 0);
  // Once black, the window is left alone.
  platform_window().pixels.assign(platform_window().pixels.size(), 7);
  ASSERT_EQ(present_window(engine, 0), 0);
  EXPECT_EQ(shown(0, 0)[0], 7);
}

TEST_F(PresentationTest, RepaintShowsEverythingAndLeavesTheObjectMarked) {
  repaint_window(engine, 0);
  EXPECT_EQ(shown(320, 240)[1], 240);
  // A repaint copies the whole object but does not reset changed, so the next present still
  // composes it.
  EXPECT_EQ(screen.changed, 1);
  paint_window_black(engine, 0);
  EXPECT_EQ(shown(320, 240)[1], 0);
}

// The main window on the renderer path, chosen before it is first shown.
class RendererPathTest : public PresentationTest {
 protected:
  void SetUp() override {
    // The choice must be made before the base SetUp opens the main window, so that window is built
    // on the renderer path.
    engine.presentation->choice = PathChoice::renderer;
    EXPECT_EQ(choose_present_path(engine), PresentPath::renderer);
    PresentationTest::SetUp();
  }
};

TEST_F(RendererPathTest, WindowsOtherThanTheMainOneUseTheSurfacePath) {
  window(1).width = 64;
  window(1).height = 64;
  window(1).prepared = true;
  window(1).state = 1;
  ASSERT_TRUE(create_engine_window(engine, 1));
  window(1).screen = &screen;
  screen.changed = 1;
  ASSERT_EQ(present_window(engine, 0), 0);
  ASSERT_EQ(present_window(engine, 1), 0);
  EXPECT_EQ(platform_window().presenter->path(), PresentPath::renderer);
  EXPECT_EQ(windows.window(window(1).handle)->presenter->path(), PresentPath::surface);
  // Headless windows take the surface when the choice is left to the speed test.
  engine.presentation->choice = PathChoice::automatic;
  EXPECT_EQ(choose_present_path(engine), PresentPath::surface);
}

}  // namespace
}  // namespace mv::test
