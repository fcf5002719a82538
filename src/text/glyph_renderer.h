#pragma once
// Glyphs of the current font: rendered into a one-bit cell (at four times the size when
// smoothing), measured, reduced to alpha and written into a display object's pixels. Reduced
// glyphs are kept in a bounded cache.
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/font_source.h"

namespace mv {

class Engine;
struct DisplayObject;

struct GlyphMetrics {
  int32_t advance = 0;
  int32_t height = 0;
};

// A glyph ready to draw: alpha per output pixel, size x size, rows from the top. Without
// smoothing 255 marks ink and 0 leaves the pixel as it is.
struct ReducedGlyph {
  GlyphMetrics metrics;
  bool smooth = false;
  std::vector<uint8_t> alpha;
};

struct GlyphRendererState {
  std::vector<uint8_t> cell;
  // Reduced glyphs by font, size, bold, smoothing and bytes; emptied when full.
  std::unordered_map<uint64_t, ReducedGlyph> cache;
  size_t cache_bytes = 0;
  bool use_cache = true;
  ReducedGlyph scratch;  // the glyph of an uncached draw
};

inline constexpr size_t kGlyphCacheBytes = size_t(8) << 20;

// Advance and height from a rendered cell (k = 4 when smoothing, else 1): a fixed-pitch font
// advances by the size (double byte) or half of it; a variable one by its ink extent + 4, at
// most the size; pitch class 255 by 4.
GlyphMetrics measure_cell(const GlyphCell& cell, int32_t size, int32_t k, uint8_t pitch_class, bool double_byte);

// Alpha of the size x size glyph in the cell: sums of four cell rows per output row, two output
// pixels per cell byte when k = 4; the ink bits themselves when k = 1.
void reduce_cell(const GlyphCell& cell, int32_t size, int32_t k, uint8_t* alpha);

// Writes a reduced glyph with its top-left corner at (x, y), y from the top, when the whole
// size x size box lies inside a target that has pixels; false when it was not drawn. colour is
// 0xRRGGBB; blend 0 replaces the box, blend 1 lays the colour over what is there.
bool write_glyph(DisplayObject& target, const ReducedGlyph& glyph, int32_t size, uint32_t colour, int32_t blend,
                 int64_t x, int64_t y);

// The current font's glyph of one character (one or two bytes): cached or rendered now. Null
// when the font could not draw (reported: 102040).
const ReducedGlyph* current_glyph(Engine& engine, std::string_view character, int32_t size, bool bold,
                                  int32_t smooth);

// Advance and height of a character in the current font; zero when it could not be rendered.
GlyphMetrics render_glyph(Engine& engine, std::string_view character, int32_t size, bool bold, int32_t smooth);

// Renders a character and writes it into the target (marked changed when drawn); returns the
// advance, which a character that does not fit still has.
int32_t draw_glyph(Engine& engine, std::string_view character, uint32_t colour, int32_t size, bool bold,
                   int32_t smooth, int64_t x, int64_t y, int32_t blend, DisplayObject* target);

}  // namespace mv
