// The menu and tray commands run by scripts headless: objects made, read and deleted, bars built
// per window, popups answered, the tray icon's state and clicks, and the modal loop under
// injected window events.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "host/engine_window.h"
#include "platform/tray_icon.h"
#include "script/named_tree.h"
#include "services/menu_commands.h"
#include "services/menu_drawing.h"
#include "services/menu_loop.h"
#include "services/menu_state.h"
#include "text/text_program.h"

namespace mv::test {
namespace {

WindowEvent event(WindowEventKind kind, WindowHandle window, int32_t key = 0) {
  WindowEvent e;
  e.kind = kind;
  e.window = window;
  e.virtual_key = key;
  return e;
}

// Globals from 1000: r (results), t (a text result).
const std::string kMenus = R"(
global int r[10] = 0
global text t = ""
SYSTEM_START:
    menu_item path = "Bar/", caption = "Bar", order = 1
    menu_item path = "Bar/File/", caption = "File", order = 1
    menu_item path = "Bar/File/Open", caption = "Open", order = 2, command_id = 0x10005
    menu_item path = "Bar/File/Line", caption = "", order = 3
    menu_item path = "Bar/File/Grey", caption = "Grey", order = 4, enabled = 0, marked = 1
    menu_item path = "Bar/File/Open", order *= 5
    menu_info result = r[0], path = "Bar/File/Open", exists = 1
    menu_info result = r[1], path = "Bar/File/Open", order = 1
    menu_info result = r[2], path = "Bar/File/Grey", enabled = 1
    menu_info result = r[3], path = "Bar/File/Grey", marked = 1
    menu_info result = r[4], path = "Bar/File/Open", command_id = 1
    menu_info result = t, path = "Bar/File/Open", caption = 1
    menu_info result = r[5], path = "Bar/Nothing", exists = 1
)";

TEST(MenuCommands, ItemsAreMadeReadAndDeleted) {
  TextProgram p(kMenus + R"(
    delete_menu path = "Bar/File/"
    menu_info result = r[6], path = "Bar/File/", exists = 1
    menu_info result = r[7], path = ":M0/", exists = 1
    wait frames = 100
)");
  p.frames(2);
  EXPECT_TRUE(p.errors().empty());
  EXPECT_EQ(p.integer(1000, 0), 1);
  EXPECT_EQ(p.integer(1000, 1), 10);
  EXPECT_EQ(p.integer(1000, 2), 0);
  EXPECT_EQ(p.integer(1000, 3), 1);
  EXPECT_EQ(p.integer(1000, 4), 0x10005);
  EXPECT_EQ(p.text(1001), "Open");
  EXPECT_EQ(p.integer(1000, 5), 0);
  EXPECT_EQ(p.integer(1000, 6), 0);
  EXPECT_EQ(p.integer(1000, 7), 1);  // the start-up group
}

TEST(MenuCommands, MakingAnItemNeedsCaptionAndOrder) {
  const struct {
    const char* line;
    uint32_t error;
  } cases[] = {
      {"menu_item path = \"X\", order = 1", 100260},
      {"menu_item path = \"X\", caption = \"X\"", 100240},
      {"menu_info result = t, path = \":M0/\", exists = 1", 101140},
  };
  for (const auto& c : cases) {
    TextProgram p("global text t = \"\"\nSYSTEM_START:\n    " + std::string(c.line) + "\n    wait frames = 100\n");
    p.frames(2);
    EXPECT_TRUE(p.reported(c.error)) << c.line;
  }
}

TEST(MenuCommands, BarsArePerWindowAndCopiedAtBuild) {
  TextProgram p(kMenus + "    wait frames = 100\n");
  p.frames(1);
  auto& windows = windows_state(p.engine).windows;
  windows[0].menu_name = "Bar/";
  windows[1].menu_name = "Bar/File/";
  ASSERT_EQ(build_menu_bar(p.engine, 0), 0);
  ASSERT_EQ(build_menu_bar(p.engine, 1), 0);
  const MenuState& s = menu_state(p.engine);
  ASSERT_FALSE(s.bars[0].empty());  // window 1's build left window 0's bar alone
  EXPECT_EQ(s.bars[0].menus[0].items.at(0).caption, "File");
  // Open's order was multiplied by 5: it moved behind the separator (3) and Grey (4).
  ASSERT_EQ(s.bars[1].menus[0].items.size(), 3u);
  EXPECT_TRUE(s.bars[1].menus[0].items[0].separator);
  EXPECT_EQ(s.bars[1].menus[0].items[2].caption, "Open");

  windows[1].menu_name = "Nowhere/";
  EXPECT_EQ(build_menu_bar(p.engine, 1), -1);
  EXPECT_TRUE(p.reported(101250));
  EXPECT_TRUE(s.bars[1].empty());
  windows[0].menu_name.clear();
  EXPECT_EQ(build_menu_bar(p.engine, 0), 0);
  EXPECT_TRUE(s.bars[0].empty());
}

// A popup of "Bar/File/" opened by the script; the script reads the menu command a frame later.
const std::string kPopup = kMenus + R"(
    menu_command = 77
    popup_menu path = "Bar/File/", open = 1
    while 1
        wait frames = 1
        r[8] = menu_command
    end
)";

TEST(MenuCommands, APopupRecordsTheLow16BitsOfTheChoice) {
  const struct {
    std::optional<int> answer;
    int64_t command;
  } cases[] = {{0x10005, 5}, {0, 0}, {std::nullopt, 0}};  // none: headless, nobody answers
  for (const auto& c : cases) {
    TextProgram p(kPopup);
    menu_state(p.engine).scripted_choice = [&c] { return c.answer; };
    p.frames(4);
    EXPECT_TRUE(p.errors().empty());
    EXPECT_EQ(p.integer(1000, 8), c.command) << c.command;
  }
}

TEST(MenuCommands, TrayIconShownOnceRemovedOnceTipCut) {
  // 62 ASCII bytes, then a double-byte character that would end at byte 64.
  const std::string tip(62, 'a');
  StateOnlyTrayIcon tray;  // outlives the engine that points at it
  TextProgram p(kMenus + "    tray_icon show = 1, tip = \"" + tip + "あ\", menu = \"Bar/File/\"\n" + R"(
    tray_icon show = 1, tip = "other"
    wait frames = 1
    tray_icon show = 0
    tray_icon show = 0
    wait frames = 1
    tray_icon show = 1
    while 1
        wait frames = 1
        r[8] = menu_command
    end
)");
  p.engine.platform.tray = &tray;
  p.frames(1);
  EXPECT_TRUE(tray.shown());
  EXPECT_EQ(tray.tip(), tip);
  EXPECT_EQ(tray.adds(), 1);
  p.frames(1);
  EXPECT_FALSE(tray.shown());
  EXPECT_EQ(tray.removals(), 1);
  p.frames(1);
  // A right click opens the tray menu; its answer arrives as the menu command.
  menu_state(p.engine).scripted_choice = [] { return std::optional<int>(0x10005); };
  tray.push_click(TrayClick::right_up);
  p.frames(2);
  EXPECT_EQ(p.integer(1000, 8), 5);
  EXPECT_TRUE(p.errors().empty());
}

TEST(MenuCommands, TrayClicksBringTheMainWindowBackAndOpenTheTrayMenu) {
  StateOnlyTrayIcon tray;
  TextProgram p(kMenus + "    tray_icon show = 1, menu = \"Bar/File/\"\n    wait frames = 100\n");
  p.engine.platform.tray = &tray;
  p.frames(1);
  ASSERT_EQ(open_main_window(p.engine), 0);
  HeadlessWindowSystem& ws = *windows_state(p.engine).fallback;
  const WindowHandle main = windows_state(p.engine).windows[0].handle;
  const MenuState& s = menu_state(p.engine);
  ws.set_minimised(main, true);
  tray.push_click(TrayClick::left_down);
  handle_tray_clicks(p.engine);
  EXPECT_TRUE(ws.window(main)->shown);
  EXPECT_TRUE(ws.minimised(main));  // the left button only brings it forward
  EXPECT_EQ(s.pending, PendingMenu::none);
  tray.push_click(TrayClick::double_click);
  handle_tray_clicks(p.engine);
  EXPECT_FALSE(ws.minimised(main));
  ws.set_pointer(main, 30, 40);
  tray.push_click(TrayClick::right_up);
  handle_tray_clicks(p.engine);
  EXPECT_EQ(s.pending, PendingMenu::tray);
  EXPECT_EQ(s.pending_x, 30);
  EXPECT_EQ(s.pending_y, 40);
}

// Window 0 made (headless) with the bar "Bar/" built for it.
class MenuLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    p.frames(1);
    ASSERT_EQ(open_main_window(p.engine), 0);
    main = windows_state(p.engine).windows[0].handle;
    windows_state(p.engine).windows[0].menu_name = "Bar/";
    ASSERT_EQ(build_menu_bar(p.engine, 0), 0);
  }
  // A left click at (x, y) pumped through the engine: the click the game saw (0: none).
  int64_t game_click_at(int32_t x, int32_t y) {
    ws.set_pointer(main, x, y);
    ws.push_event(event(WindowEventKind::mouse_button_down, main, 1));
    pump_window_events(p.engine);
    const int64_t seen = host_state(p.engine).last_click;
    host_state(p.engine).last_click = 0;
    return seen;
  }
  TextProgram p{kMenus + "    wait frames = 100\n"};
  // A headless run's windows are the engine's own, made on first use.
  HeadlessWindowSystem& ws = static_cast<HeadlessWindowSystem&>(window_system(p.engine));
  WindowHandle main = 0;
};

// Full screen the bar covers the picture's top rows while the pointer is over them.
TEST_F(MenuLoop, FullScreenTheBarCoversTheTopRows) {
  MenuState& s = menu_state(p.engine);
  ASSERT_EQ(set_full_screen(p.engine, true), 1);
  show_menu_bars(p.engine);
  EXPECT_EQ(menu_strip_rows(p.engine, 0), 0);
  EXPECT_EQ(game_click_at(100, 100), 1);  // below the bar: the game's click
  ws.set_pointer(main, 5, 5);
  show_menu_bars(p.engine);
  EXPECT_TRUE(s.bar_shown[0]);
  EXPECT_EQ(game_click_at(5, 5), 0);
  EXPECT_EQ(s.pending, PendingMenu::bar);
  EXPECT_EQ(s.pending_title, 0);
  // The dropdown opens on the next frame; the answer arrives as the menu command.
  s.scripted_choice = [] { return std::optional<int>(0x10005); };
  open_pending_menu(p.engine);
  EXPECT_EQ(host_state(p.engine).menu_command, 5);
  ws.set_pointer(main, 5, 100);
  show_menu_bars(p.engine);
  EXPECT_FALSE(s.bar_shown[0]);
}

// In a window the bar has a strip of its own above the picture: the pointer there has negative
// y, so the game never sees a click on it, and the game's top rows stay the game's.
TEST_F(MenuLoop, AWindowsBarLiesInAStripAboveThePicture) {
  MenuState& s = menu_state(p.engine);
  const int32_t bar = menu_metrics(p.engine).bar_height;
  const EngineWindow& w = windows_state(p.engine).windows[0];
  show_menu_bars(p.engine);
  ASSERT_EQ(menu_strip_rows(p.engine, 0), bar);
  const HeadlessWindowSystem::Window* shown = ws.window(main);
  ASSERT_EQ(shown->strip, bar);
  // The strip shows the bar's face; a pixel right of the titles.
  ASSERT_EQ(shown->strip_pixels.size(), size_t(w.width) * size_t(bar) * 4);
  const uint8_t* px = &shown->strip_pixels[(size_t(bar / 2) * size_t(w.width) + size_t(w.width - 2)) * 4];
  EXPECT_EQ((uint32_t(px[2]) << 16) | (uint32_t(px[1]) << 8) | px[0], 0xD4D0C8u);

  ws.set_pointer(main, 5, 5);  // the game's top rows
  show_menu_bars(p.engine);
  EXPECT_FALSE(s.bar_shown[0]);
  EXPECT_EQ(game_click_at(5, 5), 1);
  EXPECT_EQ(s.pending, PendingMenu::none);
  EXPECT_EQ(game_click_at(5, 5 - bar), 0);  // the first title in the strip
  ASSERT_EQ(s.pending, PendingMenu::bar);
  // The open dropdown hangs below the strip: its item "Open" is chosen by a click at its place
  // in the game's coordinates.
  MenuTracker layout(s.bars[0], menu_metrics(p.engine), w.width, w.height + bar);
  layout.open_bar(0);
  const ControlRect open = layout.panels().at(0).items.at(2);
  EXPECT_GE(open.y, bar);
  ws.set_pointer(main, open.x + 2, open.y + 2 - bar);
  ws.push_event(event(WindowEventKind::mouse_button_down, main, 1));
  open_pending_menu(p.engine);
  EXPECT_EQ(host_state(p.engine).menu_command, 5);
  EXPECT_EQ(host_state(p.engine).last_click, 0);

  // Clearing the bar removes the strip; a bar built again brings it back.
  windows_state(p.engine).windows[0].menu_name.clear();
  ASSERT_EQ(build_menu_bar(p.engine, 0), 0);
  show_menu_bars(p.engine);
  EXPECT_EQ(menu_strip_rows(p.engine, 0), 0);
  EXPECT_EQ(shown->strip, 0);
  windows_state(p.engine).windows[0].menu_name = "Bar/";
  ASSERT_EQ(build_menu_bar(p.engine, 0), 0);
  show_menu_bars(p.engine);
  EXPECT_EQ(shown->strip, bar);
}

TEST_F(MenuLoop, InjectedEventsChooseOrDismiss) {
  const MenuModel& bar = menu_state(p.engine).bars[0];

  const struct {
    const char* name;
    int item;  // the item of File's dropdown clicked, or -1: Escape
    uint32_t choice;
  } cases[] = {{"separator", 0, 0}, {"disabled", 1, 0}, {"Open", 2, 0x10005}, {"escape", -1, 0}};
  for (const auto& c : cases) {
    MenuTracker tracker(bar, menu_metrics(p.engine), 320, 240);
    tracker.open_bar(0);
    ASSERT_EQ(tracker.panels().size(), 1u);
    if (c.item >= 0) {
      const ControlRect r = tracker.panels()[0].items.at(size_t(c.item));
      ws.set_pointer(main, r.x + 2, r.y + 2);
      ws.push_event(event(WindowEventKind::mouse_button_down, main, 1));
    } else {
      ws.push_event(event(WindowEventKind::key_down, main, 0x1B));
    }
    // Whatever the events leave open is dismissed: no player answers a headless menu.
    EXPECT_EQ(run_menu_loop(p.engine, 0, tracker), c.choice) << c.name;
    EXPECT_FALSE(windows_state(p.engine).modal);
  }
  MenuTracker tracker(bar, menu_metrics(p.engine), 320, 240);
  tracker.open_bar(0);
  ws.push_event(event(WindowEventKind::quit, 0));
  EXPECT_EQ(run_menu_loop(p.engine, 0, tracker), 0u);
  EXPECT_TRUE(p.engine.stop);
}

}  // namespace
}  // namespace mv::test
