#pragma once
// State the host keeps (start-up facts, windows, input, the message block) that scripts read
// as system values. The host and the subsystems that own each value fill these fields.
#include <cstdint>
#include <string>
#include <vector>

namespace mv {

struct HostState {
  // Virtual keys: 0 ... 255 keyboard and mouse, then 36 per joystick (up, down, left, right,
  // buttons 0 ... 31) for 16 joysticks.
  static constexpr int kVirtualKeys = 256 + 36 * 16;

  // Main window and the run state read by the interpreter.
  bool window_active = true;
  bool running = true;  // cleared when the application is asked to quit

  // Start-up facts.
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
  uint8_t key_state[kVirtualKeys] = {};  // 0 up, 2 down
  int64_t key_counter[kVirtualKeys] = {};
  int64_t key_press_count[kVirtualKeys] = {};

  // The message block (text and item codes).
  std::string message_text;
  std::string message_codes;
};

}  // namespace mv
