/*
 * Clips a copy rectangle against a bottom-up source image and a top-down target, renumbering its
 * rows from the top, then copies it row by row at 4 bytes per pixel.
 */
#include "platform/present_copy.h"

#include <algorithm>
#include <cstring>

namespace mv {

bool clip_present_rect(const PresentRect& r, int32_t image_width, int32_t image_height, int32_t target_width,
                       int32_t target_height, ClippedRect& out) {
  if (r.width <= 0 || r.height <= 0 || image_width <= 0 || image_height <= 0) return false;
  // Work in 64 bits: the rectangle comes from object coordinates that may be far out.
  int64_t sx = r.source_x, sy = int64_t(image_height) - r.source_row - r.height;
  int64_t dx = r.x, dy = r.y, w = r.width, h = r.height;
  // The same cut is taken from source, destination and size, so a negative start on either side
  // moves both together.
  int64_t cut = std::max<int64_t>({0, -sx, -dx});
  sx += cut, dx += cut, w -= cut;
  cut = std::max<int64_t>({0, -sy, -dy});
  sy += cut, dy += cut, h -= cut;
  w = std::min<int64_t>({w, image_width - sx, target_width - dx});
  h = std::min<int64_t>({h, image_height - sy, target_height - dy});
  if (w <= 0 || h <= 0) return false;
  out = {int32_t(dx), int32_t(dy), int32_t(sx), int32_t(sy), int32_t(w), int32_t(h)};
  return true;
}

void copy_rect_top_down(const BottomUpImage& image, const ClippedRect& r, uint8_t* target, size_t target_pitch) {
  size_t source_pitch = size_t(image.width) * 4;
  size_t bytes = size_t(r.width) * 4;
  for (int32_t i = 0; i < r.height; ++i) {
    // Each top-down row is turned back into the buffer's bottom-up row index.
    size_t source_row = size_t(image.height - 1 - (r.source_y + i));
    const uint8_t* from = image.pixels + source_row * source_pitch + size_t(r.source_x) * 4;
    uint8_t* to = target + size_t(r.y + i) * target_pitch + size_t(r.x) * 4;
    std::memcpy(to, from, bytes);
  }
}

}  // namespace mv
