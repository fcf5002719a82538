#pragma once
// The input dialog's modal loop: drawn over window 0, it takes the window's events until OK or
// Enter ends it; Escape and the close box do not; a quit request ends it and the run. Text
// input (typing and the IME) is on only while it is open.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace mv {

class Engine;

struct InputDialogRequest {
  std::string_view caption;       // CP932
  std::string_view message;       // CP932
  std::string_view default_text;  // CP932
  size_t limit = 0;               // bytes; 0: the answer's room
};

// Where pasted text comes from (CP932); unset: the desktop's clipboard. Tests set their own.
struct InputDialogState {
  std::function<std::string()> paste_text;
};

// The entered text; nullopt when a quit request ended the dialog (the engine then stops) or
// window 0 has no window or screen to show it over.
std::optional<std::string> run_input_dialog(Engine& engine, const InputDialogRequest& request);

}  // namespace mv
