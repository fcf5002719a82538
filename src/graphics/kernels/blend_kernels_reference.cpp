// The plain blend kernels. Every mode has the same eight forms around its per-byte function
// f(d, s), read from the mode's table; diff = f - d:
//   plain, full        every byte d = f
//   plain, opacity a   every byte d + (a diff >> 8)
//   alpha, full        bytes 0-2 d + ((sA + 1) diff >> 8)
//   alpha, opacity a   bytes 0-2 d + (a ((sA + 1) diff >> 8) >> 8)
//   plain, mask        bytes 0-2 d + (w diff >> 8)
//   alpha, mask, full  bytes 0-2 d + (w ((sA + 1) diff >> 8) >> 8)
//   alpha, mask, a     bytes 0-2 d + (((w (sA + 1)) >> 8) diff >> 8)
// Multiply, screen and difference divide by 256 truncating towards zero instead of shifting
// (rounding down); the two differ only for negative steps.
#include <utility>

#include "graphics/kernels/blend_tables.h"
#include "graphics/kernels/kernel_levels.h"

namespace mv {
namespace {

constexpr bool truncating_mode(int mode) {
  return mode == int(BlendMode::multiply) || mode == int(BlendMode::screen) ||
         mode == int(BlendMode::difference);
}

template <int Mode>
inline int step(int x, int c) {
  if constexpr (truncating_mode(Mode)) return x * c / 256;
  else return (x * c) >> 8;
}

template <int Mode>
const uint8_t* mode_table() {
  return blend_lookup_tables().mode[Mode];
}

template <int Mode>
void plain_full(uint8_t* dst, const uint8_t* src, int, size_t bytes) {
  const uint8_t* f = mode_table<Mode>();
  for (size_t i = 0; i < bytes; ++i) dst[i] = f[src[i] * 256 + dst[i]];
}

template <int Mode>
void plain_mix(uint8_t* dst, const uint8_t* src, int a, size_t bytes) {
  const uint8_t* f = mode_table<Mode>();
  for (size_t i = 0; i < bytes; ++i) {
    int d = dst[i];
    dst[i] = uint8_t(d + step<Mode>(f[src[i] * 256 + d] - d, a));
  }
}

template <int Mode>
void alpha_full(uint8_t* dst, const uint8_t* src, int, size_t bytes) {
  const uint8_t* f = mode_table<Mode>();
  for (size_t i = 0; i + 4 <= bytes; i += 4) {
    int w = src[i + 3] + 1;
    for (int c = 0; c < 3; ++c) {
      int d = dst[i + c];
      dst[i + c] = uint8_t(d + step<Mode>(f[src[i + c] * 256 + d] - d, w));
    }
  }
}

template <int Mode>
void alpha_mix(uint8_t* dst, const uint8_t* src, int a, size_t bytes) {
  const uint8_t* f = mode_table<Mode>();
  for (size_t i = 0; i + 4 <= bytes; i += 4) {
    int w = src[i + 3] + 1;
    for (int c = 0; c < 3; ++c) {
      int d = dst[i + c];
      dst[i + c] = uint8_t(d + step<Mode>(step<Mode>(f[src[i + c] * 256 + d] - d, w), a));
    }
  }
}

template <int Mode>
void plain_masked(uint8_t* dst, const uint8_t* src, const uint8_t* mask, const int32_t* table,
                  size_t bytes) {
  const uint8_t* f = mode_table<Mode>();
  for (size_t i = 0; i + 4 <= bytes; i += 4) {
    int w = mask_weight(table, mask + i);
    if (w == 0) continue;
    for (int c = 0; c < 3; ++c) {
      int d = dst[i + c];
      dst[i + c] = uint8_t(d + step<Mode>(f[src[i + c] * 256 + d] - d, w));
    }
  }
}

template <int Mode>
void alpha_masked_full(uint8_t* dst, const uint8_t* src, const uint8_t* mask,
                       const int32_t* table, size_t bytes) {
  const uint8_t* f = mode_table<Mode>();
  for (size_t i = 0; i + 4 <= bytes; i += 4) {
    int w = mask_weight(table, mask + i);
    if (w == 0) continue;
    int sa = src[i + 3] + 1;
    for (int c = 0; c < 3; ++c) {
      int d = dst[i + c];
      dst[i + c] = uint8_t(d + step<Mode>(step<Mode>(f[src[i + c] * 256 + d] - d, sa), w));
    }
  }
}

template <int Mode>
void alpha_masked_mix(uint8_t* dst, const uint8_t* src, const uint8_t* mask,
                      const int32_t* table, size_t bytes) {
  const uint8_t* f = mode_table<Mode>();
  for (size_t i = 0; i + 4 <= bytes; i += 4) {
    int w = mask_weight(table, mask + i);
    if (w == 0) continue;
    w = (w * (src[i + 3] + 1)) >> 8;
    for (int c = 0; c < 3; ++c) {
      int d = dst[i + c];
      dst[i + c] = uint8_t(d + step<Mode>(f[src[i + c] * 256 + d] - d, w));
    }
  }
}

// Normal mode draws with the basic routines; its alpha-with-mask forms weigh the source by
// v = ((w - 1)(sA + 1)) >> 8 at full opacity, (w sA) >> 8 below, and round up towards it.
void normal_copy(uint8_t* dst, const uint8_t* src, int, size_t bytes) {
  reference_pixel_ops().copy(dst, src, bytes);
}
void normal_alpha_over(uint8_t* dst, const uint8_t* src, int, size_t bytes) {
  reference_pixel_ops().alpha_over(dst, src, bytes);
}
void normal_mix(uint8_t* dst, const uint8_t* src, int a, size_t bytes) {
  reference_pixel_ops().mix(dst, src, a, bytes);
}
void normal_alpha_mix(uint8_t* dst, const uint8_t* src, int a, size_t bytes) {
  reference_pixel_ops().alpha_over_mix(dst, src, a, bytes);
}
void normal_masked(uint8_t* dst, const uint8_t* src, const uint8_t* mask, const int32_t* table,
                   size_t bytes) {
  reference_pixel_ops().masked_mix(dst, src, mask, table, bytes);
}

template <bool Full>
void normal_alpha_masked(uint8_t* dst, const uint8_t* src, const uint8_t* mask,
                         const int32_t* table, size_t bytes) {
  for (size_t i = 0; i + 4 <= bytes; i += 4) {
    int w = mask_weight(table, mask + i);
    if (w == 0) continue;
    int v = Full ? ((w - 1) * (src[i + 3] + 1)) >> 8 : (w * src[i + 3]) >> 8;
    for (int c = 0; c < 3; ++c) dst[i + c] = uint8_t(dst[i + c] - (((dst[i + c] - src[i + c]) * v) >> 8));
  }
}

// Plain full opacity of the modes the basic routines compute (multiply and screen there use
// the shift form d (s + 1) >> 8 rather than d s / 255).
template <int Mode>
void basic_full(uint8_t* dst, const uint8_t* src, int, size_t bytes) {
  const PixelOps& ops = reference_pixel_ops();
  switch (BlendMode(Mode)) {
    case BlendMode::add: ops.add(dst, src, bytes); break;
    case BlendMode::subtract: ops.subtract(dst, src, bytes); break;
    case BlendMode::multiply: ops.multiply(dst, src, bytes); break;
    case BlendMode::screen: ops.screen(dst, src, bytes); break;
    case BlendMode::lighten: ops.lighten(dst, src, bytes); break;
    case BlendMode::darken: ops.darken(dst, src, bytes); break;
    case BlendMode::linear_burn: ops.linear_burn(dst, src, bytes); break;
    case BlendMode::linear_light: ops.linear_light(dst, src, bytes); break;
    default: plain_full<Mode>(dst, src, 0, bytes); break;
  }
}

template <int Mode>
void fill_mode(BlendKernelTables& t) {
  int mix = Mode * 2, full = Mode * 2 + 1;
  t.plain[mix] = plain_mix<Mode>;
  t.plain[full] = basic_full<Mode>;
  t.alpha[mix] = alpha_mix<Mode>;
  t.alpha[full] = alpha_full<Mode>;
  t.plain_masked[mix] = t.plain_masked[full] = plain_masked<Mode>;
  t.alpha_masked[mix] = alpha_masked_mix<Mode>;
  t.alpha_masked[full] = alpha_masked_full<Mode>;
}

template <int... Modes>
BlendKernelTables make_tables(std::integer_sequence<int, Modes...>) {
  BlendKernelTables t{};
  (fill_mode<Modes + 1>(t), ...);
  t.plain[0] = normal_mix;
  t.plain[1] = normal_copy;
  t.alpha[0] = normal_alpha_mix;
  t.alpha[1] = normal_alpha_over;
  t.plain_masked[0] = t.plain_masked[1] = normal_masked;
  t.alpha_masked[0] = normal_alpha_masked<false>;
  t.alpha_masked[1] = normal_alpha_masked<true>;
  return t;
}

}  // namespace

const BlendKernelTables& reference_blend_kernels() {
  static const BlendKernelTables tables = make_tables(std::make_integer_sequence<int, kBlendModeCount - 1>());
  return tables;
}

}  // namespace mv
