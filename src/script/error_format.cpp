#include "script/error_format.h"

#include <algorithm>
#include <cstdio>

#include "common/cp932.h"

namespace mv {
namespace {

// Widths and precisions beyond this are clamped: a report never grows past its buffer anyway.
constexpr int kMaxField = 1024;

struct Field {
  std::string flags;
  int width = -1;
  int precision = -1;
  char conversion = 0;
};

bool is_flag(char c) { return c == '-' || c == '+' || c == ' ' || c == '#' || c == '0'; }
bool is_length(char c) { return c == 'h' || c == 'l' || c == 'q' || c == 'L' || c == 'j' || c == 'z' || c == 't'; }
bool is_supported(char c) {
  return c == 's' || c == 'd' || c == 'i' || c == 'u' || c == 'x' || c == 'X' || c == 'c';
}

int read_number(std::string_view f, size_t& i) {
  long n = 0;
  while (i < f.size() && f[i] >= '0' && f[i] <= '9') {
    n = std::min<long>(n * 10 + (f[i] - '0'), kMaxField);
    ++i;
  }
  return int(n);
}

// A text placed into a %s field: precision limits the bytes (whole characters only), width pads.
void put_text(std::string& out, std::string_view text, const Field& field) {
  if (field.precision >= 0 && text.size() > size_t(field.precision)) {
    std::string cut(text);
    cap_on_char_boundary(cut, size_t(field.precision));
    text = std::string_view(text.data(), cut.size());
  }
  size_t pad = field.width > 0 && size_t(field.width) > text.size() ? size_t(field.width) - text.size() : 0;
  bool left = field.flags.find('-') != std::string::npos;
  if (!left) out.append(pad, ' ');
  out.append(text);
  if (left) out.append(pad, ' ');
}

void put_number(std::string& out, int32_t value, const Field& field) {
  std::string fmt = "%" + field.flags;
  if (field.width >= 0) fmt += std::to_string(field.width);
  if (field.precision >= 0) fmt += "." + std::to_string(field.precision);
  char buffer[kMaxField * 2 + 64];
  int n = 0;
  switch (field.conversion) {
    case 'd':
    case 'i':
      n = std::snprintf(buffer, sizeof buffer, (fmt + 'd').c_str(), int(value));
      break;
    case 'u':
    case 'x':
    case 'X':
      n = std::snprintf(buffer, sizeof buffer, (fmt + field.conversion).c_str(), unsigned(uint32_t(value)));
      break;
    case 'c': {
      // A NUL character would end the text early on every dialog: it shows as nothing.
      char c = char(uint8_t(value));
      put_text(out, c ? std::string_view(&c, 1) : std::string_view(), field);
      return;
    }
    default: {  // 's' given a number
      put_text(out, std::to_string(value), field);
      return;
    }
  }
  if (n > 0) out.append(buffer, std::min<size_t>(size_t(n), sizeof buffer - 1));
}

}  // namespace

void cap_on_char_boundary(std::string& text, size_t limit) {
  if (text.size() <= limit) return;
  size_t end = 0;
  for (size_t i = 0; i < text.size();) {
    size_t len = char_length_at(text, i);
    if (i + len > limit) break;
    i += len;
    end = i;
  }
  text.resize(end);
}

std::string format_error_message(std::string_view f, const ErrorValue* values, size_t count) {
  std::string out;
  size_t next = 0;
  for (size_t i = 0; i < f.size();) {
    // Double-byte characters are copied whole: a trail byte may equal '%'.
    size_t len = char_length_at(f, i);
    if (len == 2 || f[i] != '%') {
      out.append(f.substr(i, len));
      i += len;
      continue;
    }
    size_t start = i++;
    if (i < f.size() && f[i] == '%') {
      out += '%';
      ++i;
      continue;
    }
    Field field;
    while (i < f.size() && is_flag(f[i])) field.flags += f[i++];
    // A '*' takes its number from the next value, as printf does.
    auto star = [&]() -> int {
      ++i;
      if (next >= count) return -1;
      const ErrorValue& v = values[next++];
      return v.is_text() ? -1 : std::clamp(v.number(), -kMaxField, kMaxField);
    };
    if (i < f.size() && f[i] == '*') {
      field.width = star();
      if (field.width < 0 && field.width != -1) {
        field.flags += '-';
        field.width = -field.width;
      }
    } else if (i < f.size() && f[i] >= '0' && f[i] <= '9') {
      field.width = read_number(f, i);
    }
    if (i < f.size() && f[i] == '.') {
      ++i;
      if (i < f.size() && f[i] == '*') field.precision = std::max(star(), -1);
      else field.precision = read_number(f, i);
    }
    while (i < f.size() && is_length(f[i])) ++i;
    if (i >= f.size() || !is_supported(f[i])) {
      // Not a placeholder this formatter fills: copy it as it stands.
      size_t end = i < f.size() ? i + char_length_at(f, i) : i;
      out.append(f.substr(start, end - start));
      i = end;
      continue;
    }
    field.conversion = f[i++];
    if (next >= count) continue;  // a missing value shows as nothing
    const ErrorValue& v = values[next++];
    if (v.is_text()) put_text(out, v.text(), field);
    else put_number(out, v.number(), field);
  }
  return out;
}

}  // namespace mv
