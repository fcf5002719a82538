#pragma once
#include <cstddef>
#include <cstdint>

namespace mv {

// Row routines on 32-bit pixels stored as bytes in the order blue, green, red, alpha. Every
// byte count is a multiple of 4; nothing clips or allocates. d is the destination byte, s the
// source byte, sA the source pixel's alpha, a an opacity in 0..256 (callers pass 0..255 where
// a separate full-opacity routine exists).
//
// A mask routine reads a transition table: 256 signed weights indexed by the mask pixel's
// first (blue) byte. Pixels whose weight is 1 or less are left alone; weights above 256 count
// as 256.
struct PixelOps {
  void (*fill_zero)(uint8_t* buffer, size_t bytes);
  void (*fill_byte)(uint8_t* buffer, size_t bytes, int value);
  // Every whole 4-byte word becomes `value` (little-endian); a trailing part is left.
  void (*fill_pixel)(uint8_t* buffer, size_t bytes, uint32_t value);
  void (*copy)(uint8_t* dst, const uint8_t* src, size_t bytes);
  // Every byte: d - ((a(d - s) + 255) >> 8).
  void (*mix)(uint8_t* dst, const uint8_t* src, int opacity, size_t bytes);
  void (*mix_aligned)(uint8_t* dst, const uint8_t* src, int opacity, size_t bytes);
  // Bytes 0-2: d + ((s - d)(sA + 1) >> 8); the alpha byte is kept.
  void (*alpha_over)(uint8_t* dst, const uint8_t* src, size_t bytes);
  void (*alpha_over_aligned)(uint8_t* dst, const uint8_t* src, size_t bytes);
  // e = a sA >> 8; bytes 0-2: (d(256 - e) >> 8) + (s(e + 1) >> 8); the alpha byte is kept.
  void (*alpha_over_mix)(uint8_t* dst, const uint8_t* src, int opacity, size_t bytes);
  // Weight w from the mask pixel; where w > 1, bytes 0-2: d - (w(d - s) >> 8).
  void (*masked_mix)(uint8_t* dst, const uint8_t* src, const uint8_t* mask,
                     const int32_t* transition_table, size_t bytes);
  // Every byte: out = f - ((w(f - g) + 255) >> 8), w in 0..256.
  void (*mix_into)(uint8_t* out, const uint8_t* first, const uint8_t* second, int weight,
                   size_t bytes);
  void (*add)(uint8_t* dst, const uint8_t* src, size_t bytes);                    // min(255, d + s)
  void (*add_mix)(uint8_t* dst, const uint8_t* src, int opacity, size_t bytes);   // add, mixed by a
  void (*subtract)(uint8_t* dst, const uint8_t* src, size_t bytes);               // max(0, s - d)
  void (*multiply)(uint8_t* dst, const uint8_t* src, size_t bytes);               // d(s + 1) >> 8
  void (*screen)(uint8_t* dst, const uint8_t* src, size_t bytes);  // d + s - (d(s + 1) >> 8)
  // d + a(s - d s / 255) / 256
  void (*screen_mix)(uint8_t* dst, const uint8_t* src, int opacity, size_t bytes);
  void (*lighten)(uint8_t* dst, const uint8_t* src, size_t bytes);       // max(d, s)
  void (*darken)(uint8_t* dst, const uint8_t* src, size_t bytes);        // min(d, s)
  void (*linear_burn)(uint8_t* dst, const uint8_t* src, size_t bytes);   // max(0, d + s - 255)
  void (*linear_light)(uint8_t* dst, const uint8_t* src, size_t bytes);  // clamp(d + 2s - 256)
  // Each output pixel averages ((sum of four) >> 2, per byte) two adjacent source pixels and
  // the two below them (source + source_width pixels).
  void (*half_scale)(uint8_t* out, const uint8_t* src, size_t source_width, size_t out_pixels);
  // Drawing onto a destination with its own alpha: dA' = dA + sA - dA sA / 255, colour moved
  // towards the source by sA / dA'; the alpha byte becomes dA'.
  void (*alpha_union)(uint8_t* dst, const uint8_t* src, size_t bytes);
  void (*alpha_union_mix)(uint8_t* dst, const uint8_t* src, int opacity, size_t bytes);
  // The destination alpha is first scaled by `scale` (dA scale >> 8).
  void (*alpha_union_scaled)(uint8_t* dst, const uint8_t* src, int scale, size_t bytes);
  void (*alpha_union_scaled_mix)(uint8_t* dst, const uint8_t* src, int scale, int opacity,
                                 size_t bytes);
  // One result row of bilinear scaling: output pixel i blends the source pixels at byte
  // offsets left[i] and right[i] of row0 and of row1 by t[i] (horizontal, 0..255) and u
  // (vertical, 0..255), every byte: r0 = c00 + ((t (c01 - c00)) >> 8), likewise r1, then
  // r0 + (((r1 - r0) u) >> 8).
  void (*bilinear_row)(uint8_t* out, const uint8_t* row0, const uint8_t* row1, const int32_t* left,
                       const int32_t* right, const int32_t* t, int u, size_t out_pixels);
};

// Instruction-set levels with their own routines. Every level gives exactly the bytes of
// `reference`.
enum class SimdLevel : uint8_t { reference = 0, sse2 = 1, avx2 = 2 };

const char* simd_level_name(SimdLevel level);

// The routines of one level (the level must be one the processor has).
const PixelOps& pixel_ops_for(SimdLevel level);

}  // namespace mv
