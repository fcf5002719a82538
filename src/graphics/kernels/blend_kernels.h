#pragma once
#include <cstddef>
#include <cstdint>

#include "graphics/kernels/pixel_ops.h"

namespace mv {

// The 19 blend modes of a display object.
enum class BlendMode : uint8_t {
  normal, add, subtract, multiply, divide, screen, lighten, darken, difference, exclusion,
  overlay, color_dodge, color_burn, linear_burn, hard_light, soft_light, vivid_light,
  linear_light, pin_light,
};
inline constexpr int kBlendModeCount = 19;
inline constexpr int kBlendKernelCount = kBlendModeCount * 2;

// Draws one row span of a child into its parent. Opacity 0..255 (the full-opacity entries
// ignore it).
using BlendKernel = void (*)(uint8_t* dst, const uint8_t* src, int opacity, size_t bytes);
// As BlendKernel, with the opacity folded into the transition table's weights.
using MaskBlendKernel = void (*)(uint8_t* dst, const uint8_t* src, const uint8_t* mask,
                                 const int32_t* transition_table, size_t bytes);

// Four tables of kernels, entry = mode * 2 + (1 at full opacity): children without per-pixel
// alpha (plain) and with it (alpha), each without and with a transition mask.
struct BlendKernelTables {
  BlendKernel plain[kBlendKernelCount];
  MaskBlendKernel plain_masked[kBlendKernelCount];
  BlendKernel alpha[kBlendKernelCount];
  MaskBlendKernel alpha_masked[kBlendKernelCount];
};

inline int blend_kernel_index(int mode, int opacity) { return mode * 2 + (opacity >= 256 ? 1 : 0); }

const BlendKernelTables& blend_kernels_for(SimdLevel level);

}  // namespace mv
