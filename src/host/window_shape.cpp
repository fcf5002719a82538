#include "host/window_shape.h"

#include <cstdint>
#include <cstring>

#include "graphics/display_object.h"

namespace mv {
namespace {

// Blue, green and red of a stored pixel; the fourth byte takes no part.
inline uint32_t colour_at(const uint8_t* row, int32_t x) {
  uint32_t v;
  std::memcpy(&v, row + size_t(x) * 4, 4);
  return v & 0x00FFFFFFu;
}

}  // namespace

ShapeBuild build_window_shape(const DisplayObject& image, std::vector<ShapeRect>& rects) {
  rects.clear();
  if (!image.pixels || image.width < 1 || image.height < 1) return ShapeBuild::no_pixels;
  const int32_t w = image.width, h = image.height;
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* row = image.pixels.get() + size_t(h - 1 - y) * image.stride();  // rows are bottom-up
    int32_t x = 0;
    while (x < w) {
      while (x < w && colour_at(row, x) == 0) ++x;
      if (x == w) break;
      const int32_t start = x;
      while (x < w && colour_at(row, x) != 0) ++x;
      if (rects.size() == kMaxShapeRects) {
        rects.clear();
        return ShapeBuild::too_complex;
      }
      rects.push_back({start, y, x, y + 1});
    }
  }
  return ShapeBuild::ok;
}

}  // namespace mv
