/*
 * Turns a registry export into a RegistryFile. The bytes are first made UTF-8: UTF-16LE when they
 * start with its byte-order mark, otherwise UTF-8 with an optional UTF-8 mark stripped. The text
 * is then joined into logical lines. Each section header selects a key's value map, and the value
 * lines after it store their parsed bytes into that map. Key paths and value names pass through
 * key_of (CP932, ASCII lower case), and find_key lower-cases its argument the same way, so lookups
 * ignore ASCII case.
 */
#include "services/registry_file.h"

#include <algorithm>

#include "common/cp932.h"
#include "platform/text_codec.h"

namespace mv {
namespace {

// Encodes one code point in one to four bytes: U+00E9 gives 0xC3 0xA9.
void append_utf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out.push_back(char(c));
  } else if (c < 0x800) {
    out.push_back(char(0xC0 | (c >> 6)));
    out.push_back(char(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(char(0xE0 | (c >> 12)));
    out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(char(0x80 | (c & 0x3F)));
  } else {
    out.push_back(char(0xF0 | (c >> 18)));
    out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(char(0x80 | (c & 0x3F)));
  }
}

// UTF-16LE to UTF-8; a lone surrogate becomes U+FFFD, an odd last byte is dropped.
std::string utf16le_to_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  const size_t units = bytes.size() / 2;
  // Each unit is two bytes, low byte first.
  auto unit = [&](size_t i) { return uint32_t(uint8_t(bytes[2 * i])) | uint32_t(uint8_t(bytes[2 * i + 1])) << 8; };
  for (size_t i = 0; i < units; ++i) {
    uint32_t c = unit(i);
    // A high surrogate followed by a low one forms one code point: D83D DE00 gives 0x10000 + (0x3D
    // << 10) + 0x200 = 0x1F600.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units && unit(i + 1) >= 0xDC00 && unit(i + 1) <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (unit(i + 1) - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    append_utf8(out, c);
  }
  return out;
}

// Spaces and tabs go from both ends, '\r' only from the end, so CRLF lines lose their carriage
// return.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// A quoted text at the front of `s` (which starts with '"'), with \\ and \" undone; `s` is left
// after the closing quote. None when the quote is not closed.
std::optional<std::string> take_quoted(std::string_view& s) {
  std::string out;
  for (size_t i = 1; i < s.size(); ++i) {
    if (s[i] == '"') {
      s.remove_prefix(i + 1);
      return out;
    }
    // Any character after a backslash is taken literally. A backslash as the last byte leaves the
    // quote unclosed.
    if (s[i] == '\\' && i + 1 < s.size()) ++i;
    out.push_back(s[i]);
  }
  return std::nullopt;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "0000002a": up to eight hex digits, as 4 little-endian bytes.
std::optional<std::vector<uint8_t>> parse_dword(std::string_view s) {
  s = trim(s);
  // At most eight digits, so the value fits in 32 bits.
  if (s.empty() || s.size() > 8) return std::nullopt;
  uint32_t v = 0;
  for (char c : s) {
    const int d = hex_digit(c);
    if (d < 0) return std::nullopt;
    v = v << 4 | uint32_t(d);
  }
  // "0000002a" gives the bytes 2a 00 00 00.
  return std::vector<uint8_t>{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

// "01,02,ff" (spaces allowed around each byte; nothing at all is no bytes).
std::optional<std::vector<uint8_t>> parse_hex_bytes(std::string_view s) {
  std::vector<uint8_t> out;
  s = trim(s);
  if (s.empty()) return out;
  size_t start = 0;
  // Using <= lets the item after the last comma be checked, so a trailing comma yields an empty
  // item and the whole data is rejected.
  while (start <= s.size()) {
    size_t comma = s.find(',', start);
    if (comma == std::string_view::npos) comma = s.size();
    const std::string_view item = trim(s.substr(start, comma - start));
    if (item.empty() || item.size() > 2) return std::nullopt;
    int v = 0;
    for (char c : item) {
      const int d = hex_digit(c);
      if (d < 0) return std::nullopt;
      v = v * 16 + d;
    }
    out.push_back(uint8_t(v));
    start = comma + 1;
  }
  return out;
}

// The stored bytes of what follows '=': a text, dword:, hex: or hex(N):. None when it is none
// of these (a deletion "-" included).
std::optional<std::vector<uint8_t>> parse_data(std::string_view s) {
  s = trim(s);
  if (!s.empty() && s.front() == '"') {
    std::optional<std::string> text = take_quoted(s);
    // Anything but blanks after the closing quote rejects the value.
    if (!text || !trim(s).empty()) return std::nullopt;
    const std::string cp932 = utf8_to_cp932(*text);
    std::vector<uint8_t> out(cp932.begin(), cp932.end());
    // A text is stored as CP932 bytes plus a terminating zero: "ab" becomes 61 62 00.
    out.push_back(0);
    return out;
  }
  if (starts_with(s, "dword:")) return parse_dword(s.substr(6));
  if (starts_with(s, "hex:")) return parse_hex_bytes(s.substr(4));
  if (starts_with(s, "hex(")) {
    const size_t close = s.find("):");
    if (close == std::string_view::npos) return std::nullopt;
    // The type number inside hex(N) is not kept; only the bytes are stored.
    return parse_hex_bytes(s.substr(close + 2));
  }
  return std::nullopt;
}

std::string key_of(std::string_view utf8) { return lower_ascii(utf8_to_cp932(utf8)); }

}  // namespace

const std::map<std::string, std::vector<uint8_t>>* RegistryFile::find_key(std::string_view path) const {
  auto it = keys.find(lower_ascii(path));
  return it == keys.end() ? nullptr : &it->second;
}

RegistryFile parse_registry_file(std::string_view bytes) {
  std::string utf8;
  if (starts_with(bytes, "\xFF\xFE")) {
    utf8 = utf16le_to_utf8(bytes.substr(2));
  } else {
    if (starts_with(bytes, "\xEF\xBB\xBF")) bytes.remove_prefix(3);
    utf8.assign(bytes);
  }

  RegistryFile file;
  std::map<std::string, std::vector<uint8_t>>* key = nullptr;
  std::string_view rest = utf8;
  std::string line;
  while (!rest.empty()) {
    // One logical line: a line ending in '\' goes on in the next (long hex data).
    line.clear();
    while (!rest.empty()) {
      size_t end = rest.find('\n');
      if (end == std::string_view::npos) end = rest.size();
      std::string_view part = trim(rest.substr(0, end));
      // min covers a last line that has no '\n'.
      rest.remove_prefix(std::min(end + 1, rest.size()));
      // The trailing backslash is dropped and the next trimmed line is appended directly:
      // "01,02,\" then "  03" gives "01,02,03".
      if (!part.empty() && part.back() == '\\') {
        part.remove_suffix(1);
        line.append(part);
        continue;
      }
      line.append(part);
      break;
    }
    std::string_view s = line;
    if (s.empty()) continue;
    if (s.front() == '[') {
      // rfind keeps everything up to the last ']'.
      const size_t close = s.rfind(']');
      // Clearing the key first makes value lines after a bad or deleting header skip at the !key
      // test below.
      key = nullptr;
      // "[-KEY]" deletes a key when imported: nothing to read.
      if (close == std::string_view::npos || close < 2 || s[1] == '-') continue;
      // The key's map is created even if no value follows, so find_key reports the key with no
      // values.
      key = &file.keys[key_of(s.substr(1, close - 1))];
      continue;
    }
    if (!key) continue;
    std::string name;
    // '@' names the default value, whose stored name stays "".
    if (s.front() == '@') {
      s.remove_prefix(1);
    } else if (s.front() == '"') {
      std::optional<std::string> quoted = take_quoted(s);
      if (!quoted) continue;
      name = key_of(*quoted);
    } else {
      continue;
    }
    s = trim(s);
    if (s.empty() || s.front() != '=') continue;
    std::optional<std::vector<uint8_t>> data = parse_data(s.substr(1));
    // A repeated name replaces the earlier value; data that fails to parse leaves any earlier
    // value in place.
    if (data) (*key)[name] = std::move(*data);
  }
  return file;
}

}  // namespace mv
