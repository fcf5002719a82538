/*
 * Drives the engine's window layer against a headless window system. A test opens the main window,
 * pushes window events, pumps them, then checks the window records, the host state and the dialogs
 * shown. pump_window_events returns whether the engine keeps running. A closed window keeps its
 * record with handle 0, so events and lookups by its old handle reach nothing. Table tests build a
 * fresh clock, dialogs, file system and window system for each case, so no state crosses cases.
 */
#include <gtest/gtest.h>

#include "host/engine_window.h"
#include "host/host_state.h"
#include "platform/text_codec.h"
#include "script/compiled_set.h"
#include "window_fixture.h"

namespace mv::test {
namespace {

using Answer = Dialogs::Answer;

class EngineWindowTest : public WindowFixture {};

// The 640 by 480 request comes from the fixture's configuration. The window is created centred
// with the configured title but not shown, and the larger desktop leaves exact_fit false.
TEST_F(EngineWindowTest, MainWindowTakesTheConfigurationAndStaysHiddenUntilShown) {
  ASSERT_EQ(open_main_window(engine), 0);
  const EngineWindow& w = window(0);
  EXPECT_EQ(w.state, 1);
  EXPECT_TRUE(w.prepared);
  EXPECT_EQ(w.close_mode, kCloseAsk);
  auto* platform = windows.window(w.handle);
  ASSERT_NE(platform, nullptr);
  EXPECT_EQ(platform->request.width, 640);
  EXPECT_EQ(platform->request.height, 480);
  EXPECT_EQ(platform->request.title, engine.scripts->config.title);
  EXPECT_TRUE(platform->request.centred);
  EXPECT_FALSE(platform->shown);
  EXPECT_FALSE(engine.windows->exact_fit);
}

// Frame 0 gives a borderless tool window and ignores resizable. A desktop exactly the game's size
// forces a borderless, non-resizable window and sets exact_fit, whatever the frame settings.
TEST_F(EngineWindowTest, FrameStyleFollowsTheConfiguration) {
  struct Case {
    const char* what;
    int desktop_w, desktop_h;
    uint8_t frame, resizable;
    FrameStyle style;
    bool resizable_window, tool;
  } cases[] = {
      {"captioned", 1280, 720, 1, 0, FrameStyle::captioned, false, false},
      {"captioned and resizable", 1280, 720, 1, 1, FrameStyle::captioned, true, false},
      {"borderless main window", 1280, 720, 0, 1, FrameStyle::borderless, false, true},
      {"desktop of exactly the game size", 640, 480, 1, 1, FrameStyle::borderless, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VirtualClock clock;
    HeadlessDialogs dialogs(false);
    MemoryFileSystem fs;
    HeadlessWindowSystem ws(c.desktop_w, c.desktop_h);
    PlatformServices s{&clock, &dialogs, &fs};
    s.window_system = &ws;
    Engine e(s);
    e.scripts->config.width = 640;
    e.scripts->config.height = 480;
    e.scripts->config.window_frame = c.frame;
    e.scripts->config.resizable_frame = c.resizable;
    ASSERT_EQ(open_main_window(e), 0);
    auto* w = ws.window(e.windows->windows[0].handle);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->request.frame, c.style);
    EXPECT_EQ(w->request.resizable, c.resizable_window);
    EXPECT_EQ(w->request.tool_window, c.tool);
    EXPECT_EQ(e.windows->exact_fit, c.desktop_w == 640 && c.desktop_h == 480);
  }
}

// A desktop one pixel narrower than 640 fails with -1 and creates no window. It shows one message,
// stored as CP932 and compared after conversion to UTF-8.
TEST_F(EngineWindowTest, DesktopOnePixelTooNarrowIsRefusedWithAMessage) {
  HeadlessWindowSystem narrow(639, 480);
  engine.platform.window_system = &narrow;
  EXPECT_EQ(open_main_window(engine), -1);
  ASSERT_EQ(dialogs.messages().size(), 1u);
  EXPECT_EQ(cp932_to_utf8(dialogs.messages()[0]), "画面サイズが対応していません。");
  EXPECT_EQ(narrow.window_count(), 0u);
}

// Report mode only sets close_request to 1, and ask mode closes and stops only on yes. Quit mode
// closes and stops without a question, and this-only closes the window while the engine keeps
// running. No case leaves the modal flag set.
TEST_F(EngineWindowTest, CloseBoxActsByCloseMode) {
  struct Case {
    const char* what;
    uint8_t mode;
    std::vector<Answer> answers;
    bool window_left, stop, running;
    int64_t close_request;
    size_t questions;
  } cases[] = {
      {"report only", kCloseReport, {}, true, false, true, 1, 0},
      {"ask, answered no", kCloseAsk, {Answer::no}, true, false, true, 0, 1},
      {"ask, answered yes", kCloseAsk, {Answer::yes}, false, true, false, 0, 1},
      {"quit without asking", kCloseQuit, {}, false, true, false, 0, 0},
      {"close this window only", kCloseThisOnly, {}, false, false, true, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VirtualClock clock;
    HeadlessDialogs dialogs(false);
    dialogs.script_answers(c.answers);
    MemoryFileSystem fs;
    HeadlessWindowSystem ws;
    PlatformServices s{&clock, &dialogs, &fs};
    s.window_system = &ws;
    Engine e(s);
    e.scripts->config.width = 320;
    e.scripts->config.height = 240;
    e.scripts->config.title = "T";
    ASSERT_EQ(open_main_window(e), 0);
    // The reference stays usable after the close because the record remains, only with its handle
    // cleared.
    EngineWindow& w = e.windows->windows[0];
    w.close_mode = c.mode;
    WindowHandle handle = w.handle;
    WindowEvent ev;
    ev.kind = WindowEventKind::close_request;
    ev.window = handle;
    ws.push_event(ev);
    EXPECT_EQ(pump_window_events(e), c.running);
    EXPECT_EQ(ws.window(handle) != nullptr, c.window_left);
    EXPECT_EQ(w.state == 1, c.window_left);
    EXPECT_EQ(w.handle != 0, c.window_left);  // a closed window's handle goes with it
    EXPECT_EQ(e.stop, c.stop);
    EXPECT_EQ(e.host->close_request, c.close_request);
    ASSERT_EQ(dialogs.questions().size(), c.questions);
    if (c.questions) {
      EXPECT_EQ(cp932_to_utf8(dialogs.questions()[0]), "終了します。よろしいですか？");
    }
    EXPECT_FALSE(e.windows->modal);
  }
}

// Even when the answer is no, asking brings a hidden cursor back, sets the host's cursor flag and
// stops the window's hide timer.
TEST_F(EngineWindowTest, TheQuitQuestionBringsTheHiddenCursorBack) {
  open_main();
  engine.host->cursor_visible = false;
  windows.show_cursor(false);
  window(0).hide_timer_running = true;
  dialogs.script_answers({Answer::no});
  push(WindowEventKind::close_request, 0);
  pump_window_events(engine);
  EXPECT_TRUE(windows.cursor_visible());
  EXPECT_TRUE(engine.host->cursor_visible);
  EXPECT_FALSE(window(0).hide_timer_running);
}

TEST_F(EngineWindowTest, EventsForAClosedWindowReachNothing) {
  open_main();
  window(0).close_mode = kCloseThisOnly;
  WindowHandle old = window(0).handle;
  // Closing clears the handle and the host's active flag. The close request and key then pushed
  // for the old handle are dropped: the engine keeps running and no key is recorded.
  close_engine_window(engine, 0);
  EXPECT_EQ(window(0).handle, 0u);
  EXPECT_FALSE(engine.host->window_active);
  WindowEvent e;
  e.kind = WindowEventKind::close_request;
  e.window = old;
  windows.push_event(e);
  e.kind = WindowEventKind::key_down;
  e.virtual_key = 65;
  windows.push_event(e);
  EXPECT_TRUE(pump_window_events(engine));
  EXPECT_EQ(engine.host->last_key, 0);
  EXPECT_EQ(window_of_handle(engine, old), nullptr);
  // With the main window gone there is nothing to switch, so set_full_screen returns -1.
  EXPECT_EQ(set_full_screen(engine, true), -1);
}

TEST_F(EngineWindowTest, OneShotEventsAreRecorded) {
  open_main();
  push(WindowEventKind::deactivated, 0);
  pump_window_events(engine);
  // Deactivation clears both the host-wide flag and the window's own flag.
  EXPECT_FALSE(engine.host->window_active);
  EXPECT_FALSE(window(0).active);
  push(WindowEventKind::activated, 0);
  push(WindowEventKind::maximise_request, 0);
  // The third argument of push is the key code or the button number.
  push(WindowEventKind::key_down, 0, 13);
  push(WindowEventKind::mouse_button_down, 0, 2);
  WindowEvent wheel;
  wheel.kind = WindowEventKind::wheel;
  wheel.window = window(0).handle;
  // The wheel delta reaches the host unchanged, sign included.
  wheel.wheel = -240;
  windows.push_event(wheel);
  pump_window_events(engine);
  EXPECT_TRUE(engine.host->window_active);
  EXPECT_EQ(engine.host->maximize_request, 1);
  EXPECT_EQ(engine.host->last_key, 13);
  EXPECT_EQ(engine.host->last_click, 2);
  EXPECT_EQ(engine.host->wheel, -240);
}

// A drop of three files replaces the earlier five, and the count follows the new list.
TEST_F(EngineWindowTest, DroppedFilesReplaceThePreviousList) {
  open_main();
  for (std::vector<std::string> files : {std::vector<std::string>{"a", "b", "c", "d", "e"},
                                         std::vector<std::string>{"x.png", "y.png", "z.png"}}) {
    WindowEvent e;
    e.kind = WindowEventKind::files_dropped;
    e.window = window(0).handle;
    e.files = files;
    windows.push_event(e);
    pump_window_events(engine);
    EXPECT_EQ(engine.host->dropped_files, files);
    EXPECT_EQ(engine.host->dropped_count, int64_t(files.size()));
  }
}

// set_full_screen returns 0 when the window is already in the asked mode and 1 when it switched.
TEST_F(EngineWindowTest, FullScreenSwitchesOnlyWhenTheModeDiffers) {
  open_main();
  auto* w = windows.window(window(0).handle);
  EXPECT_EQ(set_full_screen(engine, false), 0);
  EXPECT_EQ(set_full_screen(engine, true), 1);
  EXPECT_TRUE(w->full_screen);
  EXPECT_EQ(set_full_screen(engine, true), 0);
  EXPECT_EQ(set_full_screen(engine, false), 1);
  EXPECT_FALSE(w->full_screen);
}

TEST_F(EngineWindowTest, TheApplicationQuitEndsTheEngine) {
  open_main();
  WindowEvent e;
  // A quit event names no window; pumping it returns false and sets stop.
  e.kind = WindowEventKind::quit;
  windows.push_event(e);
  EXPECT_FALSE(pump_window_events(engine));
  EXPECT_TRUE(engine.stop);
}

}  // namespace
}  // namespace mv::test
