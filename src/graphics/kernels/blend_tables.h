#pragma once
#include <cstdint>

#include "graphics/kernels/blend_kernels.h"

namespace mv {

// Constant lookup tables of the pixel kernels, built on first use.
struct BlendLookupTables {
  // f(d, s) of every blend mode at [mode][s * 256 + d]. Multiply and screen hold the forms
  // with d s / 255 that every variant but the plain full-opacity one uses.
  uint8_t mode[kBlendModeCount][65536];
  // Alpha quotient: quotient[c][k] = k * 256 / c for c in 1..255; row 0 is 0.
  uint16_t quotient[256][256];

  BlendLookupTables();
};

const BlendLookupTables& blend_lookup_tables();

// The per-byte function of a blend mode, straight from its formula (the tables hold it).
int blend_mode_value(BlendMode mode, int d, int s);

}  // namespace mv
