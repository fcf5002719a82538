// Number <-> text conversions of the evaluator, written against the C locale's rules whatever
// locale the process runs in.
#include <charconv>
#include <cmath>
#include <cstring>

#include "common/cp932.h"
#include "script/expressions.h"

namespace mv {

namespace {

bool is_c_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

size_t skip_space(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && is_c_space(s[i])) ++i;
  return i;
}

bool is_digit_in(char c, bool hex) {
  if (c >= '0' && c <= '9') return true;
  return hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'));
}

// For a number from_chars found out of range: does its magnitude overflow (true) or
// underflow? Compares the position of the first significant digit plus the exponent.
bool overflows(std::string_view digits, bool hex) {
  size_t i = 0;
  int64_t scale = hex ? 4 : 1;
  int64_t position = 0;
  bool seen = false;
  while (i < digits.size() && is_digit_in(digits[i], hex)) {
    if (digits[i] != '0') seen = true;
    if (seen) position += scale;
    ++i;
  }
  if (i < digits.size() && digits[i] == '.') {
    ++i;
    while (i < digits.size() && is_digit_in(digits[i], hex)) {
      if (digits[i] != '0') seen = true;
      if (!seen) position -= scale;
      ++i;
    }
  }
  char mark = hex ? 'p' : 'e';
  if (i < digits.size() && (digits[i] == mark || digits[i] == mark - 32)) {
    ++i;
    bool negative = false;
    if (i < digits.size() && (digits[i] == '+' || digits[i] == '-')) negative = digits[i++] == '-';
    int64_t e = 0;
    while (i < digits.size() && digits[i] >= '0' && digits[i] <= '9') {
      if (e < 1000000000) e = e * 10 + (digits[i] - '0');
      ++i;
    }
    position += negative ? -e : e;
  }
  return position > 0;
}

}  // namespace

int64_t parse_decimal_integer(std::string_view s) {
  size_t i = skip_space(s);
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  uint64_t v = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') v = v * 10 + uint64_t(s[i++] - '0');
  return int64_t(negative ? 0 - v : v);
}

double parse_double(std::string_view s) {
  size_t i = skip_space(s);
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  std::string_view rest = s.substr(i);
  double v = 0;
  bool hex = rest.size() >= 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X');
  std::string_view digits = hex ? rest.substr(2) : rest;
  // from_chars takes a '-' of its own; strtod allows one sign only.
  if (digits.empty() || digits[0] == '-' || digits[0] == '+') return negative ? -0.0 : 0.0;
  auto r = std::from_chars(digits.data(), digits.data() + digits.size(), v,
                           hex ? std::chars_format::hex : std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range)
    v = overflows(digits, hex) ? HUGE_VAL : 0.0;
  else if (r.ec != std::errc())
    v = 0;  // "0x" without hex digits reads as the 0 in front of the x
  return negative ? -v : v;
}

std::string format_fixed6(double v) {
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
  if (r.ec != std::errc()) return "0.000000";
  return std::string(buf, r.ptr);
}

std::string format_integer(int64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

int64_t double_to_int64(double v) {
  if (!(v >= -9223372036854775808.0 && v < 9223372036854775808.0)) return INT64_MIN;
  return int64_t(v);
}

size_t cut_on_char_boundary(std::string_view s, size_t max) {
  if (s.size() <= max) return s.size();
  size_t i = 0;
  while (i < s.size()) {
    size_t n = char_length_at(s, i);
    if (i + n > max) break;
    i += n;
  }
  return i;
}

}  // namespace mv
