/*
 * Turns one character of the current font into an alpha glyph and writes it into a display object.
 * current_glyph clamps the request and looks up a key. On a miss it has the font source draw into
 * a shared one-bit cell, where a clear bit is ink. It then measures that cell and reduces it to
 * alpha. render_glyph and draw_glyph both go through current_glyph. A returned glyph lives in the
 * cache or the scratch slot, so it is only good until a later call empties the cache or refills
 * the scratch slot.
 */
#include "text/glyph_renderer.h"

#include <algorithm>
#include <cstring>

#include "graphics/display_object.h"
#include "graphics/display_tree.h"
#include "host/engine_records.h"
#include "script/errors.h"
#include "text/glyph_tables.h"
#include "text/text_state.h"

namespace mv {
namespace {

constexpr uint32_t kFontFailure = 102040;

// The fields sit in separate bits: font + 1 from bit 32 (no font, -1, gives 0), size from bit 20,
// bold at 19, smoothing at 18, byte count at 16-17, and the first and second bytes below that.
uint64_t cache_key(int32_t font, std::string_view character, int32_t size, bool bold, bool smooth) {
  uint64_t key = uint64_t(uint32_t(font + 1)) << 32 | uint64_t(size) << 20 | uint64_t(bold) << 19 |
                 uint64_t(smooth) << 18 | uint64_t(character.size()) << 16;
  if (!character.empty()) key |= uint64_t(uint8_t(character[0])) << 8;
  if (character.size() > 1) key |= uint8_t(character[1]);
  return key;
}

// Channel c moved toward `to` by m / d of the way, the quotient truncated toward zero.
inline uint8_t blend_channel(uint8_t c, uint8_t to, int32_t m, uint64_t reciprocal) {
  // m ≤ 256 and |to - c| ≤ 255, so |n| stays under 65536, where the reciprocal divides exactly.
  int32_t n = m * (int32_t(to) - int32_t(c));
  int32_t q = n >= 0 ? int32_t((uint64_t(n) * reciprocal) >> 32) : -int32_t((uint64_t(-n) * reciprocal) >> 32);
  return uint8_t(int32_t(c) + q);
}

}  // namespace

GlyphMetrics measure_cell(const GlyphCell& cell, int32_t size, int32_t k, uint8_t pitch_class, bool double_byte) {
  // Size 24 gives advance 24 for two bytes and 12 for one; the height is 24.
  if (pitch_class == 0) return {double_byte ? size : size / 2, size};
  if (pitch_class != 1) return {std::min(size, 4), std::min(size, 4)};
  int32_t right = 0, bottom = 0;
  for (int32_t y = 0; y < cell.side; ++y) {
    const uint8_t* row = cell.bits + size_t(y) * size_t(cell.stride);
    int32_t j = cell.stride - 1;
    while (j >= 0 && row[j] == 0xFF) --j;
    if (j < 0) continue;
    bottom = y + 1;
    uint32_t ink = uint8_t(~row[j]);
    // Bits run from the high end, so the lowest set bit of the inverted byte is the rightmost
    // inked column; right holds that column's index.
    right = std::max(right, j * 8 + 7 - __builtin_ctz(ink));
  }
  // For example, k = 4, rightmost column 47 and size 16 give min(16, 11 + 4) = 15; a blank cell
  // gives 4.
  return {std::min(size, right / k + 4), std::min(size, bottom / k + 4)};
}

void reduce_cell(const GlyphCell& cell, int32_t size, int32_t k, uint8_t* alpha) {
  const GlyphTables& t = kGlyphTables;
  const size_t stride = size_t(cell.stride);
  if (k != 4) {
    for (int32_t r = 0; r < size; ++r) {
      const uint8_t* row = cell.bits + size_t(r) * stride;
      for (int32_t c = 0; c < size; ++c) alpha[size_t(r) * size_t(size) + size_t(c)] = (row[c >> 3] & (0x80 >> (c & 7))) ? 0 : 255;
    }
    return;
  }
  const int32_t pairs = (size + 1) / 2;
  for (int32_t r = 0; r < size; ++r) {
    const uint8_t* row0 = cell.bits + size_t(4 * r) * stride;
    uint8_t* out = alpha + size_t(r) * size_t(size);
    for (int32_t j = 0; j < pairs; ++j) {
      // Four cell rows make one output row; each nibble count is at most 16, so the two counts
      // never carry into each other. For example, 8 inked bits give alpha 128, and an odd size
      // drops the last byte's second pixel.
      uint32_t sum = t.nibble_coverage[row0[j]] + t.nibble_coverage[row0[stride + j]] +
                     t.nibble_coverage[row0[2 * stride + j]] + t.nibble_coverage[row0[3 * stride + j]];
      out[2 * j] = t.coverage_alpha[sum >> 8];
      if (2 * j + 1 < size) out[2 * j + 1] = t.coverage_alpha[sum & 0xFF];
    }
  }
}

bool write_glyph(DisplayObject& target, const ReducedGlyph& glyph, int32_t size, uint32_t colour, int32_t blend,
                 int64_t x, int64_t y) {
  // A box that crosses any edge is skipped, not clipped.
  if (!target.pixels || x < 0 || y < 0 || x > int64_t(target.width) - size || y > int64_t(target.height) - size)
    return false;
  if (glyph.alpha.size() < size_t(size) * size_t(size)) return false;
  target.has_alpha = 1;
  const uint32_t rgb = colour & 0xFFFFFF;
  const uint8_t to[3] = {uint8_t(rgb), uint8_t(rgb >> 8), uint8_t(rgb >> 16)};
  for (int32_t r = 0; r < size; ++r) {
    uint8_t* p = target.pixel_at(int32_t(x), int32_t(y) + r);
    const uint8_t* a = glyph.alpha.data() + size_t(r) * size_t(size);
    if (!glyph.smooth) {
      for (int32_t c = 0; c < size; ++c, p += 4) {
        if (!a[c]) continue;
        const uint32_t v = 0xFF000000u | rgb;
        std::memcpy(p, &v, 4);
      }
    } else if (blend == 0) {
      for (int32_t c = 0; c < size; ++c, p += 4) {
        const uint32_t v = uint32_t(a[c]) << 24 | rgb;
        std::memcpy(p, &v, 4);
      }
    } else {
      for (int32_t c = 0; c < size; ++c, p += 4) {
        // Any nonzero blend lays the glyph over the pixel. next = old + alpha - old(alpha+1)/256,
        // and each channel moves (alpha+1)/(next+1) of the way to the colour; for example, alpha
        // 255 over 0 gives 255 and moves the whole way.
        const int32_t alpha = a[c], old = p[3];
        const int32_t next = old + alpha - ((old * (alpha + 1)) >> 8);
        const uint64_t reciprocal = kGlyphTables.reciprocal[next + 1];
        for (int ch = 0; ch < 3; ++ch) p[ch] = blend_channel(p[ch], to[ch], alpha + 1, reciprocal);
        p[3] = uint8_t(next);
      }
    }
  }
  return true;
}

const ReducedGlyph* current_glyph(Engine& engine, std::string_view character, int32_t size, bool bold,
                                  int32_t smooth) {
  TextState& text = text_state(engine);
  GlyphRendererState& g = text.glyphs;
  size = std::clamp(size, 0, kMaxGlyphSize);
  // Only the first two bytes count, and smoothing is on only for 1.
  character = character.substr(0, 2);
  const bool smoothing = smooth == 1;
  const int32_t k = smoothing ? 4 : 1;
  const FontEntry* font = current_font(text.fonts);
  const uint64_t key = cache_key(font ? text.fonts.current : -1, character, size, bold, smoothing);
  if (g.use_cache) {
    auto it = g.cache.find(key);
    if (it != g.cache.end()) return &it->second;
  }

  const int32_t side = kGlyphTables.cell_side[size];
  const size_t cell_bytes = size_t(side) * size_t(side / 8);
  if (g.cell.size() < cell_bytes) g.cell.resize(cell_bytes);
  // All bits set means no ink, so without a font, a family or a source the glyph stays blank.
  std::memset(g.cell.data(), 0xFF, cell_bytes);
  GlyphCell cell{g.cell.data(), side, side / 8};
  FontSource* fonts = platform_fonts(engine);
  if (font && font->family >= 0 && fonts) {
    GlyphStyle style;
    style.family = font->family;
    style.pixel_height = size * k;
    style.bold = bold;
    style.em_is_height = font->em_is_height;
    style.output_scale = k;
    if (!fonts->draw(style, character, cell)) {
      report_error(engine, kFontFailure, true);
      return nullptr;
    }
  }

  ReducedGlyph* out = &g.scratch;
  const size_t pixels = size_t(size) * size_t(size);
  if (g.use_cache) {
    // Only alpha bytes are counted, and a full cache is emptied at once.
    if (g.cache_bytes + pixels > kGlyphCacheBytes) {
      g.cache.clear();
      g.cache_bytes = 0;
    }
    out = &g.cache[key];
    g.cache_bytes += pixels;
  }
  out->metrics = measure_cell(cell, size, k, font ? font->pitch_class : 1, character.size() == 2);
  out->smooth = smoothing;
  out->alpha.resize(pixels);
  reduce_cell(cell, size, k, out->alpha.data());
  return out;
}

GlyphMetrics render_glyph(Engine& engine, std::string_view character, int32_t size, bool bold, int32_t smooth) {
  const ReducedGlyph* glyph = current_glyph(engine, character, size, bold, smooth);
  return glyph ? glyph->metrics : GlyphMetrics{};
}

int32_t draw_glyph(Engine& engine, std::string_view character, uint32_t colour, int32_t size, bool bold,
                   int32_t smooth, int64_t x, int64_t y, int32_t blend, DisplayObject* target) {
  const ReducedGlyph* glyph = current_glyph(engine, character, size, bold, smooth);
  if (!glyph) return 0;
  // The size is clamped as in current_glyph, so it matches the alpha; a glyph that does not fit
  // still returns its advance.
  if (target && write_glyph(*target, *glyph, std::clamp(size, 0, kMaxGlyphSize), colour, blend, x, y) && target->owner)
    mark_changed(target->owner);
  return glyph->metrics.advance;
}

}  // namespace mv
