#pragma once
// The window system on SDL2. Nothing here includes an SDL header: the engine sees only the
// WindowSystem interface.
#include <memory>
#include <string>

#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/key_codes.h"
#include "platform/window_system.h"

namespace mv {

struct SdlOptions {
  int scale = 1;  // windowed windows are shown at this multiple of their game size
  KeyboardLayout layout = KeyboardLayout::japanese;
};

// Starts SDL's video and joystick parts; null with the reason in `error` when no video driver
// works. SDL_VIDEODRIVER picks the driver as usual ("dummy" runs without a display).
std::unique_ptr<WindowSystem> open_sdl_window_system(const SdlOptions& options, std::string* error);

// The name of the video driver in use ("x11", "dummy", ...), empty before one is opened.
std::string sdl_video_driver();

// SDL's millisecond tick.
class SdlClock final : public Clock {
 public:
  uint32_t now_ms() override;
  void sleep_ms(uint32_t ms) override;
};

// Message boxes through SDL. When no box can be shown (no display), reports go to stderr like
// the headless dialogs and questions take their default answer.
class SdlDialogs final : public Dialogs {
 public:
  void show_error(uint32_t number, std::string_view text) override;
  // Buttons "編集" and "終了" (edit omitted unless enabled); Return takes the default, Escape
  // exits; a box that cannot be shown exits.
  ErrorChoice show_error_dialog(const ErrorDialogRequest& request) override;
  void show_message(std::string_view text, std::string_view caption) override;
  Answer ask_yes_no(std::string_view text, std::string_view caption, bool default_yes) override;
  // Japanese button texts, left to right; Return takes the default button, Escape and the close
  // box answer as box_rules.h says.
  Answer message_box(const MessageBoxRequest& request) override;
};

}  // namespace mv
