#pragma once
// Half-width and full-width forms of CP932 characters: printable ASCII and the half-width
// katakana block 0xA1-0xDF against their double-byte forms. A half-width kana followed by
// the voiced (0xDE) or semi-voiced (0xDF) mark is one full-width character (ｶﾞ is ガ).
//
// These conversions scan with the code page's own lead bytes (0x81-0x9F, 0xE0-0xFC), not the
// engine's wider 0x81-0xFE rule: under that rule a half-width kana would swallow the byte
// after it and could never be converted.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace mv {

inline bool is_code_page_lead(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// Bytes taken by the character at s[i] under the code page's lead bytes: 2 for a lead byte
// followed by another byte, otherwise 1 (a lead byte at the very end counts as one byte).
inline size_t code_page_char_length(std::string_view s, size_t i) {
  return (is_code_page_lead(uint8_t(s[i])) && i + 1 < s.size()) ? 2 : 1;
}

// The double-byte form of a single-byte character (lead byte high), 0 when it has none.
uint16_t full_width_of(uint8_t c);
// The double-byte form of a half-width kana with a voiced or semi-voiced mark, 0 when the
// pair has none in the code page.
uint16_t full_width_of_pair(uint8_t kana, uint8_t mark);
// The single-byte form of a double-byte character: the bytes written to `out` (1, or 2 for
// a voiced kana), 0 when it has none.
size_t half_width_of(uint16_t c, uint8_t out[2]);

// Whole-text conversions; characters without another form, and a lead byte at the very end,
// are copied unchanged.
std::string to_full_width(std::string_view s);
std::string to_half_width(std::string_view s);

}  // namespace mv
