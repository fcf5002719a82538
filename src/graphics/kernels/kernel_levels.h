#pragma once
#include <cstdint>

#include "graphics/kernels/blend_kernels.h"
#include "graphics/kernels/pixel_ops.h"

// The routine tables of each instruction-set level; kernel_select.cpp picks among them.
namespace mv {

const PixelOps& reference_pixel_ops();
const BlendKernelTables& reference_blend_kernels();
const PixelOps& sse2_pixel_ops();
const BlendKernelTables& sse2_blend_kernels();
const PixelOps& avx2_pixel_ops();
const BlendKernelTables& avx2_blend_kernels();

// The weight a transition table gives a mask pixel: 0 for weights of 1 or less (the pixel is
// left), at most 256.
inline int mask_weight(const int32_t* transition_table, const uint8_t* mask_pixel) {
  int32_t w = transition_table[mask_pixel[0]];
  return w <= 1 ? 0 : w > 256 ? 256 : int(w);
}

}  // namespace mv
