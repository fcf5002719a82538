/*
 * Picks the instruction-set level of the pixel and blend routines from the CPU, which the MV_SIMD
 * environment variable may lower, and bundles that level with its two routine tables. Levels
 * outside the switches fall back to the reference tables.
 */
#include "graphics/kernels/kernel_select.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "graphics/kernels/kernel_levels.h"

namespace mv {

const char* simd_level_name(SimdLevel level) {
  switch (level) {
    case SimdLevel::reference: return "reference";
    case SimdLevel::sse2: return "sse2";
    case SimdLevel::avx2: return "avx2";
  }
  return "reference";
}

SimdLevel machine_simd_level() {
#if defined(__x86_64__) || defined(__i386__)
  // Needed before __builtin_cpu_supports; off x86 the reference level is the only result.
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) return SimdLevel::avx2;
  if (__builtin_cpu_supports("sse2")) return SimdLevel::sse2;
#endif
  return SimdLevel::reference;
}

SimdLevel choose_simd_level(const char* forced) {
  SimdLevel machine = machine_simd_level();
  if (!forced) return machine;
  for (SimdLevel level : {SimdLevel::reference, SimdLevel::sse2, SimdLevel::avx2})
    if (std::strcmp(forced, simd_level_name(level)) == 0) return level < machine ? level : machine;
  return machine;
}

const PixelOps& pixel_ops_for(SimdLevel level) {
  switch (level) {
    case SimdLevel::avx2: return avx2_pixel_ops();
    case SimdLevel::sse2: return sse2_pixel_ops();
    case SimdLevel::reference: break;
  }
  return reference_pixel_ops();
}

const BlendKernelTables& blend_kernels_for(SimdLevel level) {
  switch (level) {
    case SimdLevel::avx2: return avx2_blend_kernels();
    case SimdLevel::sse2: return sse2_blend_kernels();
    case SimdLevel::reference: break;
  }
  return reference_blend_kernels();
}

PixelKernels pixel_kernels_for(SimdLevel level) {
  return {level, &pixel_ops_for(level), &blend_kernels_for(level)};
}

PixelKernels startup_pixel_kernels() {
  // The CPU is detected and the variable read once per process; later calls return copies of the
  // same choice.
  static const PixelKernels chosen = pixel_kernels_for(choose_simd_level(std::getenv("MV_SIMD")));
  return chosen;
}

}  // namespace mv
