/*
 * Exercises the host's per-frame input state over a headless window system. InputTest steps whole
 * frames (clock, window events, device snapshot, frame processing) and checks the key counters,
 * press counts, pointer, wheel, joystick keys and cursor auto-hide that result. InputCommandTest
 * builds a one-instruction script for command 31 or 48, follows it with a yielding command, runs
 * it and checks the host state it leaves. The last test writes and reads key system values at and
 * past the ends of their arrays.
 */
#include <gtest/gtest.h>

#include "host/command_registry.h"
#include "host/engine_window.h"
#include "host/host_state.h"
#include "host/input.h"
#include "script/compiled_set.h"
#include "script/script_fixture.h"
#include "script/system_values.h"
#include "window_fixture.h"

namespace mv::test {
namespace {

constexpr int VK_LBUTTON = 1;
constexpr int VK_SPACE = 32;

class InputTest : public WindowFixture {
 protected:
  void SetUp() override { open_main(); }

  // One main-loop poll and one frame.
  void frame(uint32_t advance_ms = 16) {
    clock.advance(advance_ms);
    pump_window_events(engine);
    poll_input(engine);
    process_frame_input(engine, clock.now_ms());
  }
  const HostState& host() const { return *engine.host; }
  WindowHandle main_handle() { return window(0).handle; }
};

TEST_F(InputTest, KeyStateMachineCountsFramesAndPresses) {
  // Snapshot per frame for the A key, then the counter and press count after that frame.
  struct Step {
    bool down;
    int64_t counter, presses;
  } steps[] = {{false, -1, 0}, {true, 1, 1},  {true, 2, 1},   {true, 3, 1},
               {false, -1, 1}, {false, -2, 1}, {true, 1, 2}, {false, -1, 2}};
  windows.set_pointer(main_handle(), 10, 10);
  for (size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE(i);
    windows.set_key('A', steps[i].down);
    frame();
    EXPECT_EQ(host().key_counter['A'], steps[i].counter);
    EXPECT_EQ(host().key_press_count['A'], steps[i].presses);
    EXPECT_EQ(host().key_state['A'], steps[i].down ? 2 : 0);
    // Key 0 stands for any keyboard key.
    EXPECT_EQ(host().key_counter[0], steps[i].counter);
  }
}

TEST_F(InputTest, APressAndReleaseBetweenSnapshotsIsNeverSeen) {
  frame();
  windows.set_key(VK_SPACE, true);
  windows.set_key(VK_SPACE, false);  // released before the next poll
  frame();
  // Both changes fall between two polls, so the snapshot sees the key up: two up frames give -2,
  // and no press is counted.
  EXPECT_EQ(host().key_counter[VK_SPACE], -2);
  EXPECT_EQ(host().key_press_count[VK_SPACE], 0);
  // Only keys of the keyboard table advance: 0x1C (convert) is in no frame.
  windows.set_key(0x1C, true);
  frame();
  // The key is held during this frame, yet its counter stays at 0, the value of a key no frame has
  // touched.
  EXPECT_EQ(host().key_counter[0x1C], 0);
}

TEST_F(InputTest, WithEveryWindowInactiveAllKeysAreUpAndCountersRunNegative) {
  windows.set_key('Z', true);
  frame();
  EXPECT_EQ(host().key_counter['Z'], 1);
  push(WindowEventKind::deactivated, 0);
  frame();
  // -1 means no window is active.
  EXPECT_EQ(host().active_window, -1);
  EXPECT_EQ(host().key_counter['Z'], -1);
  frame();
  EXPECT_EQ(host().key_counter['Z'], -2);
  // Key 1 (the left button) has been up for all three frames, so it reads -3 even though only the
  // last two were inactive.
  EXPECT_EQ(host().key_counter[1], -3);  // the mouse as well
}

TEST_F(InputTest, MinimisingTheMainWindowDeactivatesIt) {
  windows.set_minimised(main_handle(), true);
  frame();
  EXPECT_FALSE(window(0).active);
  EXPECT_FALSE(engine.host->window_active);
}

TEST_F(InputTest, APressStartingOutsideTheWindowDoesNotCountButAHeldButtonStaysHeld) {
  windows.set_pointer(main_handle(), -5, 100);
  windows.set_key(VK_LBUTTON, true);
  frame();
  EXPECT_TRUE(host().mouse_outside[0]);
  // A press that begins with the pointer outside is treated as up: the counter keeps counting up
  // frames and no press is recorded.
  EXPECT_EQ(host().key_counter[VK_LBUTTON], -1);
  EXPECT_EQ(host().key_press_count[VK_LBUTTON], 0);

  windows.set_key(VK_LBUTTON, false);
  windows.set_pointer(main_handle(), 100, 100);
  frame();
  windows.set_key(VK_LBUTTON, true);
  frame();
  EXPECT_EQ(host().key_counter[VK_LBUTTON], 1);
  windows.set_pointer(main_handle(), 640, 100);  // dragged out past the right edge
  frame();
  EXPECT_TRUE(host().mouse_outside[0]);
  // Once the press began inside, dragging out keeps it held (2 frames), and the reported x keeps
  // following the pointer beyond the edge.
  EXPECT_EQ(host().key_counter[VK_LBUTTON], 2);
  EXPECT_EQ(host().mouse_x[0], 640);
}

TEST_F(InputTest, WheelAndMovementAreDownForOneFrame) {
  windows.set_pointer(main_handle(), 1, 1);
  WindowEvent wheel;
  wheel.kind = WindowEventKind::wheel;
  wheel.window = main_handle();
  wheel.wheel = 120;
  windows.push_event(wheel);
  push(WindowEventKind::mouse_move, 0);
  frame();
  // A positive wheel step lands on key 5 and not 6, and the move event on key 7. On the next
  // frame, with no new events, both drop back to up.
  EXPECT_EQ(host().key_counter[5], 1);
  EXPECT_EQ(host().key_counter[6], -1);
  EXPECT_EQ(host().key_counter[7], 1);
  frame();
  EXPECT_EQ(host().key_counter[5], -1);
  EXPECT_EQ(host().key_counter[7], -1);
  EXPECT_EQ(host().wheel, 0);
}

TEST_F(InputTest, JoystickAxesUseTheThresholdsAndButtonsTheirOwnKeys) {
  windows.joysticks().resize(2);
  ASSERT_EQ(detect_joysticks(engine), 2);
  engine.host->joystick_input = true;
  JoystickReading& second = windows.joysticks()[1];
  second.x = 101;   // right
  second.y = -100;  // not yet up
  second.buttons = 1u << 31 | 1u << 3;
  frame();
  // Joystick keys begin at 256 with 36 per joystick: 4 axis directions then 32 buttons. So 256 +
  // 36 is the second joystick, base + 4 + 31 is its button bit 31, and base + 0 is up.
  const int base = 256 + 36;
  EXPECT_EQ(host().key_counter[base + 0], -1);
  EXPECT_EQ(host().key_counter[base + 3], 1);
  EXPECT_EQ(host().key_counter[base + 4 + 3], 1);
  EXPECT_EQ(host().key_counter[base + 4 + 31], 1);
  EXPECT_EQ(host().key_counter[base + 4 + 2], -1);
  // Key 256 is the first joystick's up, which rests at -1 because its reading is zero.
  EXPECT_EQ(host().key_counter[256], -1);  // the first joystick rests
  second.y = -101;
  // The threshold is strict: -100 did not count as up, but -101 does.
  frame();
  EXPECT_EQ(host().key_counter[base + 0], 1);
  // Turned off, the joystick keys stop advancing.
  engine.host->joystick_input = false;
  frame();
  EXPECT_EQ(host().key_counter[base + 0], 1);
}

TEST_F(InputTest, HeldKeyHidesTheCursorAfterTheDelayAndMovementShowsItAgain) {
  windows.set_pointer(main_handle(), 50, 50);
  frame();
  windows.set_key('X', true);
  frame();
  EXPECT_TRUE(window(0).hide_timer_running);
  // The hide needs more than the delay: 2500 ms is not enough, and one more millisecond hides the
  // cursor.
  frame(2500);  // exactly the delay: not yet
  EXPECT_TRUE(windows.cursor_visible());
  frame(1);
  EXPECT_FALSE(windows.cursor_visible());
  EXPECT_FALSE(host().cursor_visible);
  windows.set_key('X', false);
  push(WindowEventKind::mouse_move, 0);
  frame();
  EXPECT_TRUE(windows.cursor_visible());
  EXPECT_FALSE(window(0).hide_timer_running);
}

TEST_F(InputTest, CursorOutsideTheWindowCancelsTheAutoHide) {
  windows.set_pointer(main_handle(), 50, 50);
  windows.set_key('X', true);
  frame();
  frame(3000);
  EXPECT_FALSE(windows.cursor_visible());
  // Moving the pointer out of the window shows the cursor again even though the key is still held.
  windows.set_pointer(main_handle(), 50, 480);
  frame();
  EXPECT_TRUE(windows.cursor_visible());
}

// ---- commands 31 and 48, run as script instructions ----

class InputCommandTest : public ScriptFixture {
 protected:
  // The test's yield is command 90, which is why the command table is sized to 91.
  static constexpr uint8_t kYield = 90;

  InputCommandTest() {
    auto& commands = engine.scripts->commands;
    commands.resize(91);
    commands[31].name = "input_switches";
    commands[31].argument_names = {"keyboard", "joystick", "mouse"};
    commands[48].name = "mouse_cursor";
    commands[48].argument_names = {"mode", "hide_delay", "cancel_move", "cancel_click",
                                   "cancel_wheel", "x", "y", "shape"};
    for (int c : {31, 48}) {
      // Every argument gets an evaluation class and a range class of 0, one entry per argument
      // name, so both lists stay the same length as the names.
      commands[size_t(c)].evaluation_classes.assign(commands[size_t(c)].argument_names.size(), 0);
      commands[size_t(c)].range_classes.assign(commands[size_t(c)].argument_names.size(), 0);
    }
    register_all_commands(engine);
    register_command(engine, kYield, [](Engine&) -> int8_t { return -1; });
    engine.scripts->config.width = 320;
    engine.scripts->config.height = 200;
    EXPECT_EQ(open_main_window(engine), 0);
  }

  HeadlessWindowSystem& windows() { return static_cast<HeadlessWindowSystem&>(window_system(engine)); }

  void run(uint8_t opcode, std::initializer_list<std::pair<int, int64_t>> args) {
    CodeBuilder b;
    std::vector<mbn::ArgumentRecord> records;
    // Each pair is an argument id and the integer constant it is given.
    for (auto [id, v] : args) records.push_back(b.argument(uint8_t(id), ExpressionBuilder().integer(v).bytes()));
    b.instruction(opcode, 1, records);
    b.instruction(kYield, 2, {});
    // Each run replaces the script tree with a fresh root and one context, so only this run's two
    // instructions execute.
    engine.trees.script = make_tree_root(EqualKeyOrder::before);
    install(0, b);
    add_context(engine.trees.script.get(), "t", 1);
    run_script_tree(engine, engine.trees.script.get());
    ASSERT_FALSE(any_error());
  }
};

TEST_F(InputCommandTest, InputSwitchesTurnDevicesOnAndOffAndTheMouseSwitchHidesTheCursor) {
  show_engine_window(engine, 0);
  pump_window_events(engine);
  windows().set_pointer(engine.windows->windows[0].handle, 10, 10);
  poll_input(engine);  // the pointer is over the window: nothing cancels the hide
  run(31, {{0, 0}, {1, 1}});
  EXPECT_FALSE(engine.host->keyboard_input);
  EXPECT_TRUE(engine.host->joystick_input);
  EXPECT_TRUE(engine.host->mouse_input);
  run(31, {{2, 0}});
  EXPECT_FALSE(engine.host->mouse_input);
  EXPECT_EQ(engine.host->pending_cursor, 2);
  // The cursor request is stored in pending_cursor and only reaches the window system when the
  // frame's input is processed.
  process_frame_input(engine, 0);
  EXPECT_FALSE(windows().cursor_visible());
  run(31, {{2, 1}});
  process_frame_input(engine, 0);
  EXPECT_TRUE(windows().cursor_visible());
}

TEST_F(InputCommandTest, MouseCursorModesDelayFlagsPositionAndShape) {
  run(48, {{0, 0}});
  EXPECT_FALSE(windows().cursor_visible());
  EXPECT_FALSE(engine.host->auto_hide);
  EXPECT_EQ(engine.host->cursor_mode, 0);
  // Argument 3 (cancel_click) set to 0 turns off cancelling on a click, while cancelling on a move
  // stays on.
  run(48, {{0, 2}, {1, 500}, {3, 0}});
  EXPECT_TRUE(windows().cursor_visible());
  EXPECT_EQ(engine.host->cursor_mode, 2);
  EXPECT_EQ(engine.host->auto_hide_delay, 500u);
  EXPECT_FALSE(engine.windows->windows[0].cancel_hide_on_click);
  EXPECT_TRUE(engine.windows->windows[0].cancel_hide_on_move);

  WindowHandle h = engine.windows->windows[0].handle;
  windows().set_pointer(h, 7, 8);
  // Argument 6 sets only y: x stays at the pointer's current 7.
  run(48, {{6, 150}});
  int32_t x = 0, y = 0;
  windows().pointer_position(h, x, y);
  EXPECT_EQ(x, 7);
  EXPECT_EQ(y, 150);

  // Shapes 3 and 12 are passed through unchanged, while 13 and -1 both fall back to shape 0.
  for (auto [value, shape] : {std::pair<int64_t, int>{3, 3}, {12, 12}, {13, 0}, {-1, 0}}) {
    run(48, {{7, value}});
    EXPECT_EQ(windows().cursor_shape(), shape) << value;
  }
}

TEST_F(InputCommandTest, WritableKeyValuesStayInsideTheirArrays) {
  // Counter of virtual key `element` (78), joystick buttons (214), press counts of joystick 16.
  store_system_integer(engine, 78, HostState::kVirtualKeys, -5);
  store_system_integer(engine, 78, -1, -5);
  store_system_integer(engine, 214, 16 * 32, 9);
  store_system_integer(engine, 344, 16, 9);
  store_system_integer(engine, 78, HostState::kVirtualKeys - 1, -5);
  EXPECT_EQ(engine.host->key_counter[HostState::kVirtualKeys - 1], -5);
  EXPECT_EQ(system_integer(engine, 78, HostState::kVirtualKeys), 0);
  // Every key-name entry names a key inside the array, whatever byte it holds.
  engine.scripts->key_names[5] = 255;
  store_system_integer(engine, 81 + 5, 0, -3);
  EXPECT_EQ(engine.host->key_counter[255], -3);
}

}  // namespace
}  // namespace mv::test
