/*
 * Joins arguments into one shell-style line: plain words stay as they are, others go in single
 * quotes with each quote inside written as '\''.
 */
#include <cctype>

#include "platform/launcher.h"

namespace mv {

std::string render_command_line(const std::vector<std::string>& argv) {
  std::string out;
  for (const std::string& a : argv) {
    if (!out.empty()) out += ' ';
    // An empty argument is never plain, so it shows as ''.
    bool plain = !a.empty();
    for (unsigned char c : a)
      if (!(std::isalnum(c) || c == '/' || c == '.' || c == '-' || c == '_' || c == '=' || c == ':' || c == '+' ||
            c == ',' || c == '@' || c >= 0x80))
        plain = false;
    if (plain) {
      out += a;
      continue;
    }
    out += '\'';
    for (char c : a) {
      if (c == '\'')
        out += "'\\''";
      else
        out += c;
    }
    out += '\'';
  }
  return out;
}

}  // namespace mv
