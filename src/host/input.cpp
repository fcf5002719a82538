/*
 * Turns the input snapshot into per-frame key steps. poll_input picks the active window and copies
 * the keyboard and pointer state into HostState's key_down bytes and pointer fields.
 * process_frame_input then advances each virtual key through advance_key and runs the cursor
 * auto-hide. key_down holds the raw down bit, while key_state, key_counter and key_press_count are
 * the per-frame machine that scripts read. Cursor changes from auto-hide and the input switches go
 * through pending_cursor, so apply_pending_cursor makes one show or hide call per frame for them.
 */
#include "host/input.h"

#include <algorithm>
#include <cstring>

#include "host/engine_records.h"
#include "host/engine_window.h"
#include "host/host_state.h"
#include "host/window_commands.h"
#include "script/arguments.h"
#include "script/interpreter.h"

namespace mv {

// process_keyboard advances these codes in this order, and their down bits together decide virtual
// key 0.
const uint8_t kKeyboardTable[kKeyboardTableSize] = {
    8,   9,   13,  16,  17,  18,  19,  27,  32,  33,  34,  35,  36,  37,  38,  39,  40,  44,  45,  46,
    47,  48,  49,  50,  51,  52,  53,  54,  55,  56,  57,  65,  66,  67,  68,  69,  70,  71,  72,  73,
    74,  75,  76,  77,  78,  79,  80,  81,  82,  83,  84,  85,  86,  87,  88,  89,  90,  96,  97,  98,
    99,  100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116, 117, 118,
    119, 120, 121, 122, 123, 124, 125, 126, 127, 128, 129, 130, 131, 132, 133, 134, 135, 144, 145, 160,
    161, 162, 163, 164, 165, 186, 187, 188, 189, 190, 191, 192, 219, 220, 221, 222, 226};

namespace {

// Joystick j owns the keys from 256 + 36 * j; with the 16 allowed, the last one is 256 + 36 * 16 -
// 1 = 831.
constexpr int kJoystickBase = 256;
// An axis value below -100 or above 100 counts as its direction key down; -100 ... 100 counts as
// centred.
constexpr int kAxisThreshold = 100;

// Only bit 7 of a key_down byte is read; set_down writes 0x80 or 0, so other bits from the
// snapshot are dropped.
bool is_down(const HostState& h, int key) { return (h.key_down[key] & 0x80) != 0; }
void set_down(HostState& h, int key, bool down) { h.key_down[key] = down ? 0x80 : 0; }

// Skips the window system call when the visibility already matches, and keeps cursor_visible in
// step for auto_hide_cursor.
void show_cursor_now(Engine& engine, bool visible) {
  if (host_state(engine).cursor_visible == visible) return;
  host_state(engine).cursor_visible = visible;
  window_system(engine).show_cursor(visible);
}

void process_mouse(Engine& engine) {
  HostState& h = host_state(engine);
  static const int kMouseKeys[] = {1, 2, 4, 5, 6, 7};
  // Example: a button pressed while outside has a counter of 0 or less and is forced up; one held
  // since it was inside (counter 5) stays down. Wheel and movement are not set in this branch.
  if (h.active_window >= 0 && h.mouse_outside[h.active_window]) {
    // A press that starts outside the window does not count; a held button stays held.
    for (int k : kMouseKeys) set_down(h, k, is_down(h, k) && h.key_counter[k] > 0);
  } else {
    // The wheel direction sets key 5 or 6, and key 7 copies mouse_moved, whose 0x80 reads as down.
    if (h.wheel > 0) set_down(h, 5, true);
    if (h.wheel < 0) set_down(h, 6, true);
    h.key_down[7] = h.mouse_moved;
  }
  // Key 3 is not forced in either branch, so it advances on its snapshot bit.
  for (int k = 1; k <= 7; ++k) advance_key(h, k, is_down(h, k));
}

void process_keyboard(HostState& h) {
  bool any = false;
  for (uint8_t k : kKeyboardTable) {
    bool down = is_down(h, k);
    any = any || down;
    advance_key(h, k, down);
  }
  // Key 0 stands for any table key down; it is set after the table so auto_hide_cursor can read
  // its counter.
  set_down(h, 0, any);
  advance_key(h, 0, any);
}

void process_joysticks(Engine& engine) {
  HostState& h = host_state(engine);
  WindowSystem& ws = window_system(engine);
  // Counts above 16 are capped so no joystick key passes 831.
  int64_t count = std::min<int64_t>(h.joystick_count, HostState::kJoysticks);
  for (int j = 0; j < count; ++j) {
    int base = kJoystickBase + HostState::kJoystickKeys * j;
    JoystickReading r;
    // A device that stops answering keeps its last state bytes.
    if (ws.read_joystick(j, r)) {
      // Directions use keys base + 0 ... base + 3; the hat bits 1, 2, 4 and 8 count the same as
      // the axes.
      set_down(h, base + 0, r.y < -kAxisThreshold || (r.hat & 1));
      set_down(h, base + 1, r.y > kAxisThreshold || (r.hat & 2));
      set_down(h, base + 2, r.x < -kAxisThreshold || (r.hat & 4));
      set_down(h, base + 3, r.x > kAxisThreshold || (r.hat & 8));
      // Button b of the reading sets key base + 4 + b.
      for (int b = 0; b < 32; ++b) set_down(h, base + 4 + b, (r.buttons >> b) & 1);
    }
    // The keys advance even when the read failed, on the bytes the device last gave.
    for (int k = 0; k < HostState::kJoystickKeys; ++k) advance_key(h, base + k, is_down(h, base + k));
  }
}

void auto_hide_cursor(Engine& engine, uint32_t now) {
  HostState& h = host_state(engine);
  EngineWindow& w = windows_state(engine).windows[0];
  // The hide timer starts once, while auto-hide is on and key 0 (any table key) is held.
  if (h.auto_hide && !w.hide_timer_running && h.key_counter[0] > 0) {
    w.hide_timer_running = true;  // a keyboard key is held
    w.hide_timer_start = now;
  }
  // The unsigned difference survives a clock wrap: start 0xFFFFFF00 and now 0x100 give 512 ms.
  // With a delay of 2500, the cursor hides on the first frame more than 2500 ms after the start.
  if (w.hide_timer_running && uint32_t(now - w.hide_timer_start) > h.auto_hide_delay && h.cursor_visible) {
    h.pending_cursor = 2;
    h.cursor_visible = false;
  }
  if (!h.auto_hide) return;
  auto held = [&](int k) { return h.key_counter[k] > 0; };
  // The pointer outside window 0 always cancels; movement, click and wheel cancel only when window
  // 0's flag for them is on.
  bool cancel = h.mouse_outside[0] || (held(7) && w.cancel_hide_on_move) ||
                ((held(1) || held(2) || held(4)) && w.cancel_hide_on_click) ||
                ((held(5) || held(6)) && w.cancel_hide_on_wheel);
  // Cancelling stops the timer and brings the cursor back through pending_cursor, not with a
  // direct call.
  if (cancel) {
    w.hide_timer_running = false;
    if (!h.cursor_visible) {
      h.pending_cursor = 1;
      h.cursor_visible = true;
    }
  }
}

// A pending change makes one window system call and is then cleared.
void apply_pending_cursor(Engine& engine) {
  HostState& h = host_state(engine);
  if (h.pending_cursor == 1) window_system(engine).show_cursor(true);
  if (h.pending_cursor == 2) window_system(engine).show_cursor(false);
  h.pending_cursor = 0;
}

// ---- commands ----

enum SwitchArgument : int { kKeyboardSwitch = 0, kJoystickSwitch = 1, kMouseSwitch = 2 };
enum CursorArgument : int {
  kCursorMode = 0,
  kHideDelay = 1,
  kCancelMove = 2,
  kCancelClick = 3,
  kCancelWheel = 4,
  kCursorX = 5,
  kCursorY = 6,
  kCursorShape = 7,
};

// A failed argument decode returns -1 and changes nothing; each switch whose slot is absent keeps
// its value.
int8_t input_switches(Engine& engine) {
  if (decode_arguments(engine) != 0) return -1;
  const ArgumentSlots& a = argument_slots(engine);
  HostState& h = host_state(engine);
  if (const ArgumentSlot* s = a.find(kKeyboardSwitch)) h.keyboard_input = s->value != 0;
  if (const ArgumentSlot* s = a.find(kJoystickSwitch)) h.joystick_input = s->value != 0;
  if (const ArgumentSlot* s = a.find(kMouseSwitch)) {
    bool on = s->value != 0;
    // Turning the mouse off queues a hide and turning it on queues a show; setting the same value
    // again queues nothing.
    if (h.mouse_input && !on) {
      h.pending_cursor = 2;
      h.cursor_visible = false;
    } else if (!h.mouse_input && on) {
      h.pending_cursor = 1;
      h.cursor_visible = true;
    }
    h.mouse_input = on;
  }
  return 0;
}

int8_t mouse_cursor(Engine& engine) {
  if (decode_arguments(engine) != 0) return -1;
  const ArgumentSlots& a = argument_slots(engine);
  HostState& h = host_state(engine);
  EngineWindow& w = windows_state(engine).windows[0];
  // Mode 0 hides at once and stops auto-hide; 1 turns auto-hide on and shows the cursor unless a
  // hide timer is already running; 2 shows it and stops auto-hide. Any other value leaves the mode
  // as it was.
  if (const ArgumentSlot* s = a.find(kCursorMode)) {
    switch (s->value) {
      case 0:
        show_cursor_now(engine, false);
        h.auto_hide = false;
        h.cursor_mode = 0;
        w.hide_timer_running = false;
        break;
      case 1:
        if (!w.hide_timer_running) show_cursor_now(engine, true);
        h.auto_hide = true;
        h.cursor_mode = 1;
        break;
      case 2:
        show_cursor_now(engine, true);
        h.auto_hide = false;
        h.cursor_mode = 2;
        w.hide_timer_running = false;
        break;
      default: break;
    }
  }
  if (const ArgumentSlot* s = a.find(kHideDelay)) h.auto_hide_delay = uint32_t(s->value);
  if (const ArgumentSlot* s = a.find(kCancelMove)) w.cancel_hide_on_move = s->value != 0;
  if (const ArgumentSlot* s = a.find(kCancelClick)) w.cancel_hide_on_click = s->value != 0;
  if (const ArgumentSlot* s = a.find(kCancelWheel)) w.cancel_hide_on_wheel = s->value != 0;
  const ArgumentSlot* sx = a.find(kCursorX);
  const ArgumentSlot* sy = a.find(kCursorY);
  // The pointer moves only for a window 0 that is open with a handle; a missing coordinate keeps
  // the pointer's own. Example: with the pointer at (10, 20) and only y = 50 given, the warp goes
  // to (10, 50).
  if ((sx || sy) && w.state == 1 && w.handle) {
    WindowSystem& ws = window_system(engine);
    int32_t x = 0, y = 0;
    ws.pointer_position(w.handle, x, y);
    // x first, then y, each from the pointer as it then stands.
    if (sx) ws.warp_pointer(w.handle, x = int32_t(sx->value), y);
    if (sy) ws.warp_pointer(w.handle, x, int32_t(sy->value));
  }
  if (const ArgumentSlot* s = a.find(kCursorShape)) {
    // 1 ... 12 name the shapes of the window system's list; 13 (help) and anything else is the arrow.
    window_system(engine).set_cursor_shape(s->value >= 1 && s->value <= 12 ? int(s->value) : 0);
  }
  return 0;
}

}  // namespace

// Keys outside 0 ... 1023 are ignored. Example: a key held for three frames, then released, reads
// 1, 2, 3, then -1, -2, and so on. Its press count rises once for each press, not for each frame.
void advance_key(HostState& h, int key, bool down) {
  if (key < 0 || key >= HostState::kVirtualKeys) return;
  int64_t& counter = h.key_counter[key];
  if (h.key_state[key] == 0) {
    if (down) {
      counter = 1;
      h.key_state[key] = 2;
      ++h.key_press_count[key];
    } else {
      --counter;
    }
  } else if (down) {
    ++counter;
  } else {
    counter = -1;
    h.key_state[key] = 0;
  }
}

// The active window is the first one in the list that is open, has a handle and is active. When
// there is none, every down byte is cleared so all keys advance as up, and the pointer fields keep
// their old values.
void poll_input(Engine& engine) {
  HostState& h = host_state(engine);
  WindowSystem& ws = window_system(engine);
  h.active_window = -1;
  for (const EngineWindow& w : windows_state(engine).windows) {
    if (w.state == 1 && w.handle && w.active) {
      h.active_window = w.index;
      break;
    }
  }
  if (h.active_window < 0) {
    std::memset(h.key_down, 0, sizeof h.key_down);
    return;
  }
  ws.keyboard_state(h.key_down);
  for (const EngineWindow& w : windows_state(engine).windows) {
    if (w.state != 1 || !w.handle) continue;
    int32_t x = 0, y = 0;
    // A failed read keeps that window's previous pointer fields.
    if (!ws.pointer_position(w.handle, x, y)) continue;
    size_t i = size_t(w.index);
    h.mouse_x[i] = x;
    h.mouse_y[i] = y;
    // The bounds are half-open: with a width of 640, x = 640 is outside.
    h.mouse_outside[i] = x < 0 || y < 0 || x >= w.width || y >= w.height;
  }
}

// The mouse runs before wheel and mouse_moved are cleared, so each is consumed once; if the mouse
// is off, they are simply dropped. The keyboard runs before auto-hide, which reads key 0.
// Joysticks advance only when switched on, present and counted.
void process_frame_input(Engine& engine, uint32_t now) {
  HostState& h = host_state(engine);
  if (h.mouse_input) process_mouse(engine);
  h.mouse_moved = 0;
  h.wheel = 0;
  if (h.keyboard_input) process_keyboard(h);
  if (h.joystick_input && h.joystick_present && h.joystick_count > 0) process_joysticks(engine);
  auto_hide_cursor(engine, now);
  apply_pending_cursor(engine);
  EngineWindow& main = windows_state(engine).windows[0];
  // A minimised main window is marked inactive.
  if (main.state == 1 && main.handle && window_system(engine).minimised(main.handle))
    set_window_active(engine, 0, false);
  run_pending_drag(engine);
}

// Asks for at most 16 joysticks and stores the count the window system reports.
int detect_joysticks(Engine& engine) {
  HostState& h = host_state(engine);
  int count = window_system(engine).open_joysticks(HostState::kJoysticks);
  h.joystick_count = count;
  h.joystick_present = count > 0;
  return count;
}

void register_input_commands(Engine& engine) {
  register_command(engine, 31, input_switches);
  register_command(engine, 48, mouse_cursor);
}

}  // namespace mv
