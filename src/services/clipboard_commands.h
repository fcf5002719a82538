#pragma once
// Commands 4 (copy a text to the desktop's clipboard) and 5 (read the clipboard's text into a
// variable). The engine's texts are CP932; the clipboard speaks UTF-8.
#include <optional>
#include <string>
#include <string_view>

namespace mv {

class Engine;

void register_clipboard_commands(Engine& engine);

// Puts a CP932 text on the clipboard; false when there is no clipboard or it refused.
bool copy_to_clipboard_cp932(Engine& engine, std::string_view cp932);

// The clipboard's whole text in CP932 (characters CP932 lacks become '?'); none when the
// clipboard holds no text. The input dialog's paste reads it too.
std::optional<std::string> read_clipboard_cp932(Engine& engine);

// What command 5 keeps of a clipboard text: the characters within its first 1024 bytes, a
// two-byte character only when both its bytes lie inside, the control bytes 0x01...0x1F left out.
std::string clipboard_text_for_script(std::string_view cp932);

}  // namespace mv
