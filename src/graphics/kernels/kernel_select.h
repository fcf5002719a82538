#pragma once
#include "graphics/kernels/blend_kernels.h"
#include "graphics/kernels/pixel_ops.h"

namespace mv {

// The routines one engine draws with.
struct PixelKernels {
  SimdLevel level = SimdLevel::reference;
  const PixelOps* ops = nullptr;
  const BlendKernelTables* blend = nullptr;
};

// The highest level this processor runs.
SimdLevel machine_simd_level();

// The level to use: the machine's, or the one `forced` names ("reference", "sse2", "avx2"),
// capped at the machine's. Null or an unknown name means no forcing.
SimdLevel choose_simd_level(const char* forced);

PixelKernels pixel_kernels_for(SimdLevel level);

// Decided once per process from the processor and the environment variable MV_SIMD.
PixelKernels startup_pixel_kernels();

}  // namespace mv
