/*
 * Implements the CP932 helpers by stepping through each text with char_length_at, so the second
 * byte of a two-byte character is never read as an ASCII letter or separator. Only single-byte
 * characters are case-folded.
 */
#include "common/cp932.h"

namespace mv {

size_t count_chars(std::string_view s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); i += char_length_at(s, i)) ++n;
  return n;
}

void lower_ascii_in_place(std::string& s) {
  for (size_t i = 0; i < s.size();) {
    size_t len = char_length_at(s, i);
    // A pair such as 0x83 0x41 is stepped over whole, so its trail byte stays unchanged even
    // though it equals 'A'.
    if (len == 1 && s[i] >= 'A' && s[i] <= 'Z') s[i] = char(s[i] - 'A' + 'a');
    i += len;
  }
}

std::string lower_ascii(std::string_view s) {
  std::string out(s);
  lower_ascii_in_place(out);
  return out;
}

namespace {
inline char fold(char c) {
  if (c >= 'A' && c <= 'Z') return char(c - 'A' + 'a');
  if (c == '/') return '\\';
  return c;
}
}  // namespace

bool names_equal_ci(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size();) {
    // Lengths come from a alone; equal sizes keep i + 1 inside b. With fold, "A/b" equals "a\B".
    size_t len = char_length_at(a, i);
    if (len == 2) {
      if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
    } else if (fold(a[i]) != fold(b[i])) {
      return false;
    }
    i += len;
  }
  return true;
}

bool ascii_equal_ci(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

}  // namespace mv
