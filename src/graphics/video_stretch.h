#pragma once
// Stretching a movie picture over a rectangle of any size, computing only the part of it that
// shows: the cost follows what is seen, not the rectangle.
#include <cstdint>

namespace mv {

// `src` is a sw x sh picture (32-bit pixels, rows bottom-up) stretched over a dw x dh
// rectangle; the part of that rectangle from (vx, vy) (from its top left) of vw x vh pixels
// goes into `out` (vw x vh, rows bottom-up). Bilinear between pixel centres, edges held.
void stretch_visible(const uint8_t* src, int32_t sw, int32_t sh, int64_t dw, int64_t dh, int64_t vx, int64_t vy,
                     int32_t vw, int32_t vh, uint8_t* out);

}  // namespace mv
