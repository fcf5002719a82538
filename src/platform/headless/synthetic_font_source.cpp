/*
 * Draws glyphs without a real font. Text registered with a pattern has that pattern's '#' cells
 * inked. Any other text gets one filled box per character, as wide as the pixel height for a
 * double-byte character and half that for a single byte, inset by an eighth of the height. Blank
 * single bytes and the pair 0x81 0x40 advance the pen without ink.
 */
#include <algorithm>

#include "common/cp932_width.h"
#include "platform/font_source.h"

namespace mv {
namespace {

void ink(GlyphCell& cell, int32_t x, int32_t y) {
  if (x < 0 || y < 0 || x >= cell.side || y >= cell.side) return;
  // Inking clears a bit, so a set bit is background; the high bit is the leftmost pixel, so x = 9
  // clears bit 0x40 of byte 1.
  cell.bits[size_t(y) * size_t(cell.stride) + size_t(x >> 3)] &= uint8_t(~(0x80u >> (x & 7)));
}

void ink_box(GlyphCell& cell, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  for (int32_t y = top; y < bottom; ++y)
    for (int32_t x = left; x < right; ++x) ink(cell, x, y);
}

bool blank_byte(uint8_t b) { return b <= 0x20 || b == 0x7F || b == 0x80 || b == 0xA0 || b >= 0xFD; }

}  // namespace

SyntheticFontSource::SyntheticFontSource()
    : families_({{"Synthetic Mono", "\xE3\x82\xB7\xE3\x83\xB3\xE3\x82\xBB\xE7\xAD\x89\xE5\xB9\x85", true, true},
                 {"Synthetic Sans", "", false, false}}) {}

bool SyntheticFontSource::draw(const GlyphStyle& style, std::string_view cp932, GlyphCell& cell) {
  ++draw_count_;
  if (failing_ || style.family < 0 || size_t(style.family) >= families_.size()) return false;
  auto pattern = patterns_.find(std::string(cp932));
  if (pattern != patterns_.end()) {
    for (size_t y = 0; y < pattern->second.size(); ++y)
      for (size_t x = 0; x < pattern->second[y].size(); ++x)
        if (pattern->second[y][x] == '#') ink(cell, int32_t(x), int32_t(y));
    return true;
  }
  const int32_t h = std::max(style.pixel_height, 0);
  const int32_t inset = h / 8;
  // Bold widens each box and each advance by output_scale.
  const int32_t extra = style.bold ? style.output_scale : 0;
  int32_t pen = 0;
  for (size_t i = 0; i < cp932.size();) {
    uint8_t b = uint8_t(cp932[i]);
    // A lead byte at the very end of the text is drawn as a single byte.
    bool wide = is_code_page_lead(b) && i + 1 < cp932.size();
    int32_t width = wide ? h : h / 2;
    bool blank = wide ? (b == 0x81 && uint8_t(cp932[i + 1]) == 0x40) : blank_byte(b);
    // With a pixel height of 16 the inset is 2, so a single-byte character of width 8 gets a box
    // from x 2 to 6 and y 2 to 14.
    if (!blank) ink_box(cell, pen + inset, inset, pen + width - inset + extra, h - inset);
    pen += width + extra;
    i += wide ? 2 : 1;
  }
  return true;
}

}  // namespace mv
