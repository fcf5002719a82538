// The open-menu state machine under pointer, Escape, focus and quit events, with captions
// measured as 6 pixels a byte.
#include <gtest/gtest.h>

#include "services/menu_tracker.h"

namespace mv {
namespace {

// Separators are forced disabled after `enabled` is set, so they can never be chosen.
MenuItem item(const char* caption, uint32_t id, bool enabled = true, int submenu = -1) {
  MenuItem i;
  i.caption = caption;
  i.id = id;
  i.enabled = enabled;
  i.separator = caption[0] == 0;
  if (i.separator) i.enabled = false;
  i.submenu = submenu;
  return i;
}

// Bar: "File" (menu 1), "Go" (id 30). File: Open 5, separator, Grey 6 (disabled), More (menu 2).
// More: Deep 7.
MenuModel sample() {
  MenuModel m;
  m.menus.resize(3);
  m.menus[0].items = {item("File", 0, true, 1), item("Go", 30)};
  m.menus[1].items = {item("Open", 5), item("", 0), item("Grey", 6, false), item("More", 0, true, 2)};
  m.menus[2].items = {item("Deep", 0x12345)};
  return m;
}

// Each caption byte counts 6 pixels, so "File" is 24 pixels wide. All other metrics keep their
// defaults.
MenuMetrics metrics() {
  MenuMetrics m;
  m.text_width = [](std::string_view t) { return int32_t(t.size()) * 6; };
  return m;
}

struct Point {
  int32_t x, y;
};
// Integer halves, so a rect 25 wide has its centre at x + 12.
Point centre(const ControlRect& r) { return {r.x + r.width / 2, r.y + r.height / 2}; }
MenuInput move(Point p) { return {MenuInputKind::pointer_move, p.x, p.y}; }
MenuInput click(Point p) { return {MenuInputKind::button_down, p.x, p.y}; }

// `model` is declared before `t`, so it is built before the tracker that is constructed from it.
class Tracker : public ::testing::Test {
 protected:
  MenuModel model = sample();
  MenuTracker t{model, metrics(), 320, 240};
  // `at()` throws on a missing panel or item, so a wrong layout fails the test instead of reading
  // out of range.
  Point item_at(size_t panel, size_t i) { return centre(t.panels().at(panel).items.at(i)); }
};

TEST_F(Tracker, PopupOpensSubmenusAndChoosesAnItem) {
  // The popup shows menu 0 as a panel whose top-left corner is the given point.
  t.open_popup(10, 10);
  EXPECT_EQ(t.panels().at(0).rect.x, 10);
  t.handle(click(item_at(0, 0)));  // "File" has a submenu: it opens, nothing is chosen
  EXPECT_FALSE(t.finished());
  EXPECT_EQ(t.panels().size(), 2u);
  // "Go" in the first panel has no submenu, so clicking it ends the tracker with its id, 30.
  t.handle(click(item_at(0, 1)));
  ASSERT_TRUE(t.finished());
  EXPECT_EQ(t.choice(), 30u);
}

TEST_F(Tracker, DropdownItemsDisabledSeparatorSubmenuAndChoice) {
  // Opening bar title 0 shows menu 1's dropdown directly below the bar.
  t.open_bar(0);
  ASSERT_EQ(t.panels().size(), 1u);
  EXPECT_EQ(t.panels()[0].rect.y, metrics().bar_height);  // under the bar
  // Clicks on the separator and on the disabled item are ignored, and the tracker stays open.
  t.handle(click(item_at(0, 1)));  // separator
  t.handle(click(item_at(0, 2)));  // disabled
  EXPECT_FALSE(t.finished());
  t.handle(move(item_at(0, 3)));  // "More" opens its submenu on hover
  ASSERT_EQ(t.panels().size(), 2u);
  // The submenu opens to the right of its parent panel and may overlap it by up to 3 pixels.
  EXPECT_GE(t.panels()[1].rect.x, t.panels()[0].rect.x + t.panels()[0].rect.width - 3);
  t.handle(click(item_at(1, 0)));
  ASSERT_TRUE(t.finished());
  EXPECT_EQ(t.choice(), 0x12345u);
}

TEST_F(Tracker, EndingWithoutAChoice) {
  const struct {
    const char* name;
    MenuInput input;
    bool quit;
  } cases[] = {
      {"outside click", {MenuInputKind::button_down, 300, 200}, false},
      {"focus lost", {MenuInputKind::focus_lost, 0, 0}, false},
      {"quit", {MenuInputKind::quit, 0, 0}, true},
  };
  // All three inputs end tracking with choice 0. Only quit sets `quit_requested`. The outside
  // click at (300, 200) lies beyond both the bar and the dropdown.
  for (const auto& c : cases) {
    MenuTracker tracker(model, metrics(), 320, 240);
    tracker.open_bar(0);
    tracker.handle(c.input);
    EXPECT_TRUE(tracker.finished()) << c.name;
    EXPECT_EQ(tracker.choice(), 0u) << c.name;
    EXPECT_EQ(tracker.quit_requested(), c.quit) << c.name;
  }
}

TEST_F(Tracker, EscapeClosesTheInnermostPanelFirst) {
  t.open_bar(0);
  t.handle(move(item_at(0, 3)));
  ASSERT_EQ(t.panels().size(), 2u);
  // The first Escape closes only "More"'s submenu, and the second closes the dropdown.
  t.handle({MenuInputKind::escape, 0, 0});
  EXPECT_EQ(t.panels().size(), 1u);
  EXPECT_FALSE(t.finished());
  t.handle({MenuInputKind::escape, 0, 0});
  EXPECT_TRUE(t.finished());
  EXPECT_EQ(t.choice(), 0u);
}

TEST_F(Tracker, BarTitlesSwitchAndAPlainTitleIsChosen) {
  t.open_bar(0);
  const Point go = centre(t.titles().at(1));
  // "Go" has no submenu, so after the switch no panel is open.
  t.handle(move(go));  // sliding to another title while a dropdown is open follows it
  EXPECT_EQ(t.open_title(), 1);
  EXPECT_TRUE(t.panels().empty());
  t.handle(click(go));
  ASSERT_TRUE(t.finished());
  EXPECT_EQ(t.choice(), 30u);
}

TEST_F(Tracker, PanelsAreShiftedInsideTheWindow) {
  MenuModel popup;
  popup.menus.resize(1);
  popup.menus[0].items = {item("Long", 1), item("B", 2)};
  // The window is only 100 x 40, smaller than the panel.
  MenuTracker tracker(popup, metrics(), 100, 40);
  tracker.open_popup(90, 35);
  const ControlRect r = tracker.panels().at(0).rect;
  // Opened at x 90, the panel is moved left until its right edge meets the window's edge at 100.
  EXPECT_EQ(r.x + r.width, 100);
  // The two rows are taller than 40 pixels, so the panel is pinned at y 0 instead of having its
  // bottom aligned.
  EXPECT_EQ(r.y, 0);  // taller than the window: its top stays visible
  tracker.handle(click(centre(tracker.panels()[0].items[1])));
  EXPECT_EQ(tracker.choice(), 2u);
}

}  // namespace
}  // namespace mv
