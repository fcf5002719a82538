// Any text as a started program's parameters: splitting must not fail, and each argument quoted
// back by the same rules and split again must give the same arguments.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/cp932.h"
#include "services/command_line_split.h"

using namespace mv;

namespace {

// Quotes one argument so that the splitter gives it back.
std::string quote(const std::string& a) {
  std::string q = "\"";
  size_t backslashes = 0;
  for (size_t i = 0; i < a.size();) {
    const size_t len = char_length_at(a, i);
    if (len == 1 && a[i] == '\\') {
      ++backslashes;
      q += '\\';
    } else if (len == 1 && a[i] == '"') {
      q.append(backslashes + 1, '\\');
      q += '"';
      backslashes = 0;
    } else {
      backslashes = 0;
      q.append(a, i, len);
    }
    i += len;
  }
  q.append(backslashes, '\\');
  return q + '"';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> args = split_command_line(text);
  std::string line;
  for (const std::string& a : args) {
    // A lead byte at an argument's end would pair with the closing quote.
    if (!a.empty() && char_length_at(a, a.size() - 1) == 1 && is_lead_byte(uint8_t(a.back()))) return 0;
    if (!line.empty()) line += ' ';
    line += quote(a);
  }
  if (split_command_line(line) != args) std::abort();
  return 0;
}
