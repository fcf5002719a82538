#pragma once
// The copy step shared by every presenter: one rectangle of a bottom-up picture into a
// top-down target, clipped to both.
#include <cstddef>
#include <cstdint>

#include "platform/presenter.h"

namespace mv {

// A rectangle after clipping, with the source given as a top-down row.
struct ClippedRect {
  int32_t x = 0, y = 0;                 // destination, top-left
  int32_t source_x = 0, source_y = 0;   // source, top-left, rows counted from the top
  int32_t width = 0, height = 0;
};

// Clips `r` to the picture and to a target of target_width x target_height; false when
// nothing is left.
bool clip_present_rect(const PresentRect& r, int32_t image_width, int32_t image_height, int32_t target_width,
                       int32_t target_height, ClippedRect& out);

// Copies a clipped rectangle of `image` into a top-down 32-bit target.
void copy_rect_top_down(const BottomUpImage& image, const ClippedRect& r, uint8_t* target, size_t target_pitch);

}  // namespace mv
