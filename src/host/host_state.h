#pragma once
// State the host keeps (start-up facts, windows, input) that scripts read as system values.
// The host and the subsystems that own each value fill these fields.
#include <cstdint>
#include <string>
#include <vector>

namespace mv {

struct HostState {
  // Virtual keys: 0 ... 255 keyboard and mouse, then 36 per joystick (up, down, left, right,
  // buttons 0 ... 31) for 16 joysticks from 256; the slots up to 1023 stay up.
  static constexpr int kVirtualKeys = 1024;
  static constexpr int kJoysticks = 16;
  static constexpr int kJoystickKeys = 36;

  // Main window and the run state read by the interpreter.
  bool window_active = true;
  bool running = true;  // cleared when the application is asked to quit

  // Start-up facts.
  bool fixed_tables_ready = false;  // the one-time set-up has run
  uint32_t start_ms = 0;
  int32_t start_time[8] = {};  // year, month, day, day of week, hour, minute, second, millisecond
  int64_t os_code = 0;
  int64_t directx_version = 0;
  uint64_t memory_total = 0;
  int64_t memory_load = 0;
  uint64_t memory_available = 0;
  int64_t folder_read_only = 0;
  std::vector<std::string> arguments;  // command-line arguments
  std::string project_directory;
  std::string game_directory;
  int64_t desktop_depth = 32;
  int32_t desktop_width = 1024;
  int32_t desktop_height = 768;

  // Input.
  int32_t mouse_screen_x = 0;  // the pointer in desktop coordinates
  int32_t mouse_screen_y = 0;
  int32_t mouse_x[4] = {};  // in the client area of window 0 ... 3
  int32_t mouse_y[4] = {};
  std::vector<std::string> dropped_files;
  int64_t dropped_count = 0;
  int64_t maximize_request = 0;
  int64_t close_request = 0;
  int64_t menu_command = 0;
  int64_t last_key = 0;
  int64_t last_click = 0;
  int64_t joystick_count = 0;
  bool mouse_outside[4] = {true, true, true, true};
  int32_t active_window = -1;  // the lowest index whose window is active, or -1
  uint8_t mouse_moved = 0;     // 0x80 after a pointer movement, until the frame consumes it
  int16_t wheel = 0;           // the last wheel value, until the frame consumes it
  bool keyboard_input = true;
  bool joystick_input = false;
  bool mouse_input = true;
  int32_t cursor_mode = 1;  // 0 hidden, 1 auto-hide, 2 always shown
  bool auto_hide = true;
  uint32_t auto_hide_delay = 2500;  // ms
  bool cursor_visible = true;
  uint8_t pending_cursor = 0;  // 0 none, 1 show, 2 hide
  bool joystick_present = false;
  uint8_t key_state[kVirtualKeys] = {};  // 0 up, 2 down
  uint8_t key_down[kVirtualKeys] = {};   // the latest snapshot: bit 7 set while down
  int64_t key_counter[kVirtualKeys] = {};
  int64_t key_press_count[kVirtualKeys] = {};
};

}  // namespace mv
