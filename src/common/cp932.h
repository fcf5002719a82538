#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Helpers for texts in the double-byte code page (CP932). Every scanner treats a byte
// 0x81..0xFE as the lead byte of a two-byte character and steps over the byte after it.
namespace mv {

inline bool is_lead_byte(uint8_t b) { return b >= 0x81 && b <= 0xFE; }

// Bytes taken by the character starting at s[i]: 2 for a lead byte followed by a trail byte,
// otherwise 1 (a lead byte at the very end of the text counts as one byte).
inline size_t char_length_at(std::string_view s, size_t i) {
  return (is_lead_byte(uint8_t(s[i])) && i + 1 < s.size()) ? 2 : 1;
}

// Number of characters in the text.
size_t count_chars(std::string_view s);

// Lower-cases ASCII A..Z outside double-byte characters.
void lower_ascii_in_place(std::string& s);
std::string lower_ascii(std::string_view s);

// Resource names compare in lower case (ASCII only, trail bytes untouched) with '\' and '/'
// both standing for the separator.
bool names_equal_ci(std::string_view a, std::string_view b);
// Byte for byte, ASCII letters in either case (program and file names read from the system).
bool ascii_equal_ci(std::string_view a, std::string_view b);

// Splits a '\' or '/' separated name into its components (empty components are kept).
template <typename F>
void for_each_component(std::string_view name, F&& f) {
  size_t start = 0;
  for (size_t i = 0; i < name.size();) {
    if (name[i] == '\\' || name[i] == '/') {
      f(name.substr(start, i - start));
      start = ++i;
      continue;
    }
    i += char_length_at(name, i);
  }
  f(name.substr(start));
}

}  // namespace mv
