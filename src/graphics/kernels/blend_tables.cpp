/*
 * Computes each blend mode's per-byte result with integer formulas clamped to 0 ... 255 and stores
 * it for all 65536 source and destination pairs, next to a table of k * 256 / c quotients.
 * blend_lookup_tables builds both on its first call as a function-local static, and every later
 * call returns that same object.
 */
#include "graphics/kernels/blend_tables.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace mv {
namespace {

int clamp_byte(int v) { return std::clamp(v, 0, 255); }

// Soft light bends d by (s - 128) with a weight t near 1/2 (1/4 for bright d); dark d gets a
// stronger curve. sqrt is correctly rounded and nothing is fused, so every build agrees.
int soft_light(int d, int s) {
  const double k = 16384.0;
  double root = std::sqrt(double(256 - d));
  int value;
  if (s < 128) {
    int t = int(k - root);
    // Example with d = 100 and s = 0: root is about 12.49, t = 16371, and (-128 * 16371) >> 15 is
    // -64, giving 36. Results outside 0 ... 255, such as 286 for d = s = 255, are clamped by
    // blend_mode_value.
    value = d + (((s - 128) * t) >> 15);
  } else if (d <= 32) {
    // For d = 0 this gives t = 16384 - 768 * 16 = 4096, which adds an eighth of (s - 128).
    int t = int(k - double(768 - 8 * d) * root);
    value = d + (((s - 128) * t) >> 15);
  } else {
    int t = int(k - root);
    value = d + (((s - 128) * t) >> 16);
  }
  return value;
}

}  // namespace

int blend_mode_value(BlendMode mode, int d, int s) {
  int v = 0;
  switch (mode) {
    case BlendMode::normal: v = s; break;
    case BlendMode::add: v = d + s; break;
    case BlendMode::subtract: v = s - d; break;
    case BlendMode::multiply: v = d * s / 255; break;
    case BlendMode::divide: v = d == 0 ? (s == 0 ? 0 : 255) : 255 * s / d; break;
    case BlendMode::screen: v = d + s - d * s / 255; break;
    case BlendMode::lighten: v = std::max(d, s); break;
    case BlendMode::darken: v = std::min(d, s); break;
    case BlendMode::difference: v = std::abs(d - s); break;
    case BlendMode::exclusion: v = d + s - 2 * (d * s / 255); break;
    case BlendMode::overlay:
      v = d < 128 ? 2 * d * s / 255 : d == 128 ? s : s * (512 - 2 * d) / 255 + 2 * d - 257;
      break;
    // s is at most 255, so 256 - s here and s + 1 below are never 0. s = 255 gives 256 d, which is
    // clamped to 255 for any d above 0.
    case BlendMode::color_dodge: v = 256 * d / (256 - s); break;
    case BlendMode::color_burn: v = 255 - 256 * (255 - d) / (s + 1); break;
    case BlendMode::linear_burn: v = d + s - 255; break;
    case BlendMode::hard_light:
      v = s < 128 ? 2 * s * d / 255 : s == 128 ? d : d * (512 - 2 * s) / 255 + 2 * s - 257;
      break;
    case BlendMode::soft_light: v = soft_light(d, s); break;
    case BlendMode::vivid_light:
      // s = 0 and s = 255 are handled first, so neither 2 s nor 510 - 2 s is 0 when used as a
      // divisor.
      if (s == 0) v = 0;
      else if (s < 128) v = 255 * (2 * s + d - 255) / (2 * s);
      else if (s == 255) v = 255;
      else v = 255 * d / (510 - 2 * s);
      break;
    case BlendMode::linear_light: v = d + 2 * s - 256; break;
    case BlendMode::pin_light: v = s < 128 ? std::min(d, 2 * s) : std::max(d, 2 * s - 255); break;
  }
  return clamp_byte(v);
}

BlendLookupTables::BlendLookupTables() {
  for (int m = 0; m < kBlendModeCount; ++m)
    for (int s = 0; s < 256; ++s)
      for (int d = 0; d < 256; ++d) mode[m][s * 256 + d] = uint8_t(blend_mode_value(BlendMode(m), d, s));
  // Row 0 stands for a zero divisor and holds 0.
  for (int k = 0; k < 256; ++k) quotient[0][k] = 0;
  for (int c = 1; c < 256; ++c)
    for (int k = 0; k < 256; ++k) quotient[c][k] = uint16_t(k * 256 / c);
}

const BlendLookupTables& blend_lookup_tables() {
  static const BlendLookupTables tables;
  return tables;
}

}  // namespace mv
