#pragma once
// The fixed tables of glyph drawing: ink counts of a cell byte's two nibbles, coverage to
// alpha, the cell side per character size and the reciprocals that divide blend sums exactly.
#include <cstdint>

namespace mv {

inline constexpr int32_t kMaxGlyphSize = 256;

// The side of the one-bit cell a glyph of size s is rendered into.
constexpr int32_t glyph_cell_side(int32_t size) { return 32 * (size / 8) + 64; }

struct GlyphTables {
  // For a cell byte v (a clear bit is ink): ink bits of the high nibble * 256 + of the low one.
  uint16_t nibble_coverage[256] = {};
  // Ink bits out of 16 to alpha: n * 16, and 255 from 16 up.
  uint8_t coverage_alpha[32] = {};
  int32_t cell_side[kMaxGlyphSize + 1] = {};
  // floor(2^32 / d) + 1: (n * r) >> 32 is n / d exactly for 0 <= n < 65536 and 1 <= d <= 256.
  uint64_t reciprocal[257] = {};

  constexpr GlyphTables() {
    for (int v = 0; v < 256; ++v) {
      int high = 0, low = 0;
      for (int b = 0; b < 4; ++b) {
        high += (v >> (4 + b) & 1) == 0;
        low += (v >> b & 1) == 0;
      }
      nibble_coverage[v] = uint16_t(high * 256 + low);
    }
    for (int n = 0; n < 32; ++n) coverage_alpha[n] = uint8_t(n < 16 ? n * 16 : 255);
    for (int s = 0; s <= kMaxGlyphSize; ++s) cell_side[s] = glyph_cell_side(s);
    for (int d = 1; d <= 256; ++d) reciprocal[d] = (uint64_t(1) << 32) / uint64_t(d) + 1;
  }
};

inline constexpr GlyphTables kGlyphTables{};

}  // namespace mv
