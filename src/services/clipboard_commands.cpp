#include "services/clipboard_commands.h"

#include <algorithm>

#include "common/cp932.h"
#include "host/engine_records.h"
#include "platform/clipboard.h"
#include "platform/text_codec.h"
#include "script/arguments.h"
#include "script/interpreter.h"
#include "script/variables.h"

namespace mv {
namespace {

constexpr size_t kReadLimit = 1024;

// Command 4: id 0 (the request) and id 1 (the text).
int8_t copy_to_clipboard_command(Engine& engine) {
  if (decode_arguments(engine) != 0) return -1;
  const ArgumentSlots& a = argument_slots(engine);
  const ArgumentSlot* text = a.find(1);
  if (a.has(0) && text) copy_to_clipboard_cp932(engine, text->text);
  return 0;
}

// Command 5: id 0 (the request) and id 1 (the text variable). Without text on the clipboard the
// context yields and the variable keeps its value.
int8_t read_clipboard_command(Engine& engine) {
  if (decode_arguments(engine) != 0) return -1;
  const ArgumentSlots& a = argument_slots(engine);
  if (!a.has(0)) return 0;
  std::optional<std::string> text = read_clipboard_cp932(engine);
  if (!text) return -1;
  const ArgumentSlot* variable = a.find(1);
  if (!variable) return 0;
  return int8_t(store_text_element(engine, variable->variable, variable->element, clipboard_text_for_script(*text)));
}

}  // namespace

void register_clipboard_commands(Engine& engine) {
  register_command(engine, 4, copy_to_clipboard_command);
  register_command(engine, 5, read_clipboard_command);
}

bool copy_to_clipboard_cp932(Engine& engine, std::string_view cp932) {
  Clipboard* clipboard = platform_clipboard(engine);
  // The text ends at its first zero byte, as a C string handed to the desktop does.
  const size_t zero = cp932.find('\0');
  if (zero != std::string_view::npos) cp932 = cp932.substr(0, zero);
  return clipboard && clipboard->set_text(cp932_to_utf8(cp932));
}

std::optional<std::string> read_clipboard_cp932(Engine& engine) {
  Clipboard* clipboard = platform_clipboard(engine);
  if (!clipboard) return std::nullopt;
  std::optional<std::string> utf8 = clipboard->text();
  if (!utf8) return std::nullopt;
  return utf8_to_cp932(*utf8);
}

std::string clipboard_text_for_script(std::string_view cp932) {
  std::string out;
  const size_t end = std::min(cp932.size(), kReadLimit);
  for (size_t i = 0; i < end;) {
    const uint8_t b = uint8_t(cp932[i]);
    if (b == 0) break;  // the text ends there
    if (is_lead_byte(b)) {
      if (i + 1 < end) out.append(cp932.substr(i, 2));
      i += 2;
      continue;
    }
    if (b > 0x1F) out.push_back(char(b));
    ++i;
  }
  return out;
}

}  // namespace mv
