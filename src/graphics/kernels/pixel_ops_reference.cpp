// The plain routines: one byte at a time, the arithmetic every other level reproduces.
#include <algorithm>
#include <cstring>

#include "graphics/kernels/blend_tables.h"
#include "graphics/kernels/kernel_levels.h"

namespace mv {
namespace {

// d - ((a(d - s) + 255) >> 8), the opacity mix of every level.
inline uint8_t mix_byte(int d, int s, int a) { return uint8_t(d - ((a * (d - s) + 255) >> 8)); }
// Integer division truncates: 200 * 128 / 255 gives 100.
inline int product255(int c, int x) { return c * x / 255; }

// memset is reached only for a non-zero count, so a zero-length call never touches the buffer.
void fill_zero(uint8_t* buffer, size_t bytes) {
  if (bytes) std::memset(buffer, 0, bytes);
}

// Only the low 8 bits of value are used: 0x1FF writes 0xFF.
void fill_byte(uint8_t* buffer, size_t bytes, int value) {
  if (bytes) std::memset(buffer, value & 0xFF, bytes);
}

// The word is laid out low byte first, so the bytes match a little-endian 32-bit value on any
// host. 0xFF102030 stores 30 20 10 FF: blue 0x30, green 0x20, red 0x10, alpha 0xFF.
void fill_pixel(uint8_t* buffer, size_t bytes, uint32_t value) {
  const uint8_t word[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16),
                           uint8_t(value >> 24)};
  for (size_t i = 0; i + 4 <= bytes; i += 4) std::memcpy(buffer + i, word, 4);
}

// memmove allows dst and src to overlap.
void copy(uint8_t* dst, const uint8_t* src, size_t bytes) {
  if (bytes) std::memmove(dst, src, bytes);
}

// This one routine fills both the mix and mix_aligned slots. With d=200 and s=100, a=128 gives 200
// - (13055 >> 8) = 150, a=256 gives exactly 100, and a=0 leaves 200.
void mix(uint8_t* dst, const uint8_t* src, int a, size_t bytes) {
  for (size_t i = 0; i < bytes; ++i) dst[i] = mix_byte(dst[i], src[i], a);
}

void alpha_over(uint8_t* dst, const uint8_t* src, size_t bytes) {
  for (size_t i = 0; i + 4 <= bytes; i += 4) {
    // w runs from 1 to 256. sA=255 moves d fully to s: 10 + ((190 * 256) >> 8) = 200. With sA=0, a
    // positive difference gives no change, but a negative one shifts down to -1 (d=200, s=10 gives
    // 199).
    int w = src[i + 3] + 1;
    for (int c = 0; c < 3; ++c) dst[i + c] = uint8_t(dst[i + c] + (((src[i + c] - dst[i + c]) * w) >> 8));
  }
}

void alpha_over_mix(uint8_t* dst, const uint8_t* src, int a, size_t bytes) {
  for (size_t i = 0; i + 4 <= bytes; i += 4) {
    // e is the source alpha scaled by opacity. With a=256, sA=255, d=100 and s=200, e=255, and the
    // result is (100 >> 8) + ((200 * 256) >> 8) = 200.
    int e = (a * src[i + 3]) >> 8;
    for (int c = 0; c < 3; ++c)
      dst[i + c] = uint8_t(((dst[i + c] * (256 - e)) >> 8) + ((src[i + c] * (e + 1)) >> 8));
  }
}

void masked_mix(uint8_t* dst, const uint8_t* src, const uint8_t* mask, const int32_t* table,
                size_t bytes) {
  for (size_t i = 0; i + 4 <= bytes; i += 4) {
    // The weight comes from the mask pixel at the same byte offset as the pixel being drawn.
    int w = mask_weight(table, mask + i);
    if (w == 0) continue;
    // Only bytes 0-2 are written. w=256 gives exactly s.
    for (int c = 0; c < 3; ++c) dst[i + c] = uint8_t(dst[i + c] - ((w * (dst[i + c] - src[i + c])) >> 8));
  }
}

// This is the mix formula with first as d and second as s, written to out. w=0 copies first.
void mix_into(uint8_t* out, const uint8_t* first, const uint8_t* second, int w, size_t bytes) {
  for (size_t i = 0; i < bytes; ++i) out[i] = mix_byte(first[i], second[i], w);
}

void add(uint8_t* dst, const uint8_t* src, size_t bytes) {
  // The sum is taken in int and then capped: 200 + 100 gives 255.
  for (size_t i = 0; i < bytes; ++i) dst[i] = uint8_t(std::min(255, dst[i] + src[i]));
}

void add_mix(uint8_t* dst, const uint8_t* src, int a, size_t bytes) {
  // The saturated sum stands in as the source of the opacity mix.
  for (size_t i = 0; i < bytes; ++i) dst[i] = mix_byte(dst[i], std::min(255, dst[i] + src[i]), a);
}

void subtract(uint8_t* dst, const uint8_t* src, size_t bytes) {
  // The operands are source minus destination: d=50 and s=30 give 0.
  for (size_t i = 0; i < bytes; ++i) dst[i] = uint8_t(std::max(0, src[i] - dst[i]));
}

void multiply(uint8_t* dst, const uint8_t* src, size_t bytes) {
  // Adding 1 to s makes s=255 leave d unchanged and s=0 give 0.
  for (size_t i = 0; i < bytes; ++i) dst[i] = uint8_t((dst[i] * (src[i] + 1)) >> 8);
}

void screen(uint8_t* dst, const uint8_t* src, size_t bytes) {
  for (size_t i = 0; i < bytes; ++i) {
    int d = dst[i], s = src[i];
    // d=200 and s=100 give 300 - ((200 * 101) >> 8) = 300 - 78 = 222.
    dst[i] = uint8_t(d + s - ((d * (s + 1)) >> 8));
  }
}

void screen_mix(uint8_t* dst, const uint8_t* src, int a, size_t bytes) {
  for (size_t i = 0; i < bytes; ++i) {
    int d = dst[i], s = src[i];
    // d=200, s=100 and a=256 give 200 + 256 * (100 - 78) / 256 = 222. s - product255(d, s) is
    // never negative, because d is at most 255.
    dst[i] = uint8_t(d + a * (s - product255(d, s)) / 256);
  }
}

void lighten(uint8_t* dst, const uint8_t* src, size_t bytes) {
  for (size_t i = 0; i < bytes; ++i) dst[i] = std::max(dst[i], src[i]);
}

void darken(uint8_t* dst, const uint8_t* src, size_t bytes) {
  for (size_t i = 0; i < bytes; ++i) dst[i] = std::min(dst[i], src[i]);
}

void linear_burn(uint8_t* dst, const uint8_t* src, size_t bytes) {
  for (size_t i = 0; i < bytes; ++i) dst[i] = uint8_t(std::max(0, dst[i] + src[i] - 255));
}

void linear_light(uint8_t* dst, const uint8_t* src, size_t bytes) {
  // s=128 leaves d unchanged. d=100 and s=200 give 244.
  for (size_t i = 0; i < bytes; ++i) dst[i] = uint8_t(std::clamp(dst[i] + 2 * src[i] - 256, 0, 255));
}

void half_scale(uint8_t* out, const uint8_t* src, size_t width, size_t out_pixels) {
  // The next source row starts width pixels (4 bytes each) later, with no gap between rows.
  const uint8_t* below = src + width * 4;
  for (size_t p = 0; p < out_pixels; ++p)
    for (int c = 0; c < 4; ++c) {
      // Output pixel p reads source pixels 2p and 2p+1, so each source row must hold 2 *
      // out_pixels pixels. All four bytes are averaged, including alpha: 10, 20, 30 and 41 give
      // 101 >> 2 = 25.
      size_t i = p * 8 + c;
      out[p * 4 + c] = uint8_t((src[i] + src[i + 4] + below[i] + below[i + 4]) >> 2);
    }
}

// The scaled destination alpha, held inside the quotient table for any scale.
inline int scaled_alpha(int alpha, int scale) { return std::clamp((alpha * scale) >> 8, 0, 255); }

// Colour bytes move towards the source by q / 256 of the way (q at most 256 when the new alpha
// covers the source alpha, as it does here).
void union_pixel(uint8_t* d, const uint8_t* s, int dst_alpha,
                 const BlendLookupTables& t) {
  int sa = s[3];
  // The new alpha is never below either input: dA=128 and sA=128 give 128 + 128 - 64 = 192.
  int alpha = dst_alpha + sa - product255(dst_alpha, sa);
  int q = t.quotient[alpha][sa];
  for (int c = 0; c < 3; ++c) d[c] = uint8_t(d[c] + ((q * (s[c] - d[c])) >> 8));
  d[3] = uint8_t(alpha);
}

// With opacity the quotient can step a little past the source (q a / 65536 slightly above 1),
// so the colour is held inside 0..255 instead of wrapping.
void union_mix_pixel(uint8_t* d, const uint8_t* s, int dst_alpha, int a,
                     const BlendLookupTables& t) {
  int sa = s[3];
  // This is the union alpha mixed by a, then clamped. With a=256, dA=128 and sA=128: 128 -
  // ((-16384 + 255) >> 8) = 128 + 64 = 192, the same as union_pixel.
  int alpha = std::clamp(dst_alpha - ((a * (product255(dst_alpha, sa) - sa) + 255) >> 8), 0, 255);
  // q * a is held in 64 bits and shifted by 16 below, which combines the two /256 scales. With
  // a=256 the step is (s - d) * q >> 8, as in union_pixel.
  int64_t q = int64_t(t.quotient[alpha][sa]) * a;
  for (int c = 0; c < 3; ++c)
    d[c] = uint8_t(std::clamp<int64_t>(d[c] + (((s[c] - d[c]) * q) >> 16), 0, 255));
  d[3] = uint8_t(alpha);
}

void alpha_union(uint8_t* dst, const uint8_t* src, size_t bytes) {
  // The table is fetched once per call rather than once per pixel. Each pixel starts from the
  // destination's own alpha.
  const BlendLookupTables& t = blend_lookup_tables();
  for (size_t i = 0; i + 4 <= bytes; i += 4) union_pixel(dst + i, src + i, dst[i + 3], t);
}

void alpha_union_mix(uint8_t* dst, const uint8_t* src, int a, size_t bytes) {
  const BlendLookupTables& t = blend_lookup_tables();
  for (size_t i = 0; i + 4 <= bytes; i += 4) union_mix_pixel(dst + i, src + i, dst[i + 3], a, t);
}

void alpha_union_scaled(uint8_t* dst, const uint8_t* src, int scale, size_t bytes) {
  const BlendLookupTables& t = blend_lookup_tables();
  // scaled_alpha: dA=200 with scale=128 gives 100, and any scale large enough to pass 255 is
  // capped at 255.
  for (size_t i = 0; i + 4 <= bytes; i += 4) union_pixel(dst + i, src + i, scaled_alpha(dst[i + 3], scale), t);
}

void alpha_union_scaled_mix(uint8_t* dst, const uint8_t* src, int scale, int a, size_t bytes) {
  const BlendLookupTables& t = blend_lookup_tables();
  for (size_t i = 0; i + 4 <= bytes; i += 4)
    union_mix_pixel(dst + i, src + i, scaled_alpha(dst[i + 3], scale), a, t);
}

// Arithmetic shifts of negative products round toward minus infinity, as the formula means.
void bilinear_row(uint8_t* out, const uint8_t* row0, const uint8_t* row1, const int32_t* left,
                  const int32_t* right, const int32_t* t, int u, size_t out_pixels) {
  for (size_t i = 0; i < out_pixels; ++i) {
    // left and right are byte offsets into each row, not pixel indexes.
    const uint8_t *a = row0 + left[i], *b = row0 + right[i], *c = row1 + left[i], *d = row1 + right[i];
    int w = t[i];
    for (int k = 0; k < 4; ++k) {
      // All four bytes are interpolated, alpha included. With w=128, a=100 and b=200, top is 100 +
      // 50 = 150.
      int top = a[k] + ((w * (b[k] - a[k])) >> 8);
      int bottom = c[k] + ((w * (d[k] - c[k])) >> 8);
      out[i * 4 + k] = uint8_t(top + (((bottom - top) * u) >> 8));
    }
  }
}

// The positional initialiser must follow PixelOps' field order, 27 entries in all. mix and
// alpha_over each appear twice because they also fill the _aligned slots.
constexpr PixelOps kReferenceOps = {
    fill_zero, fill_byte,   fill_pixel, copy,        mix,           mix,
    alpha_over, alpha_over, alpha_over_mix, masked_mix, mix_into,   add,
    add_mix,   subtract,    multiply,   screen,      screen_mix,    lighten,
    darken,    linear_burn, linear_light, half_scale, alpha_union, alpha_union_mix,
    alpha_union_scaled, alpha_union_scaled_mix, bilinear_row,
};

}  // namespace

// Returns the constant table; nothing is built at call time.
const PixelOps& reference_pixel_ops() { return kReferenceOps; }

}  // namespace mv
