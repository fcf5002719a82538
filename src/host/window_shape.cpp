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

// Whole blocks of 8 pixels are tested at once (the compiler makes vector code of these), the
// rest pixel by pixel.
constexpr int32_t kBlock = 8;

// The first x from `x` whose pixel is not black (w when none).
inline int32_t skip_black(const uint8_t* row, int32_t x, int32_t w) {
  for (; x + kBlock <= w; x += kBlock) {
    uint32_t c[kBlock];
    std::memcpy(c, row + size_t(x) * 4, sizeof c);
    uint32_t any = 0;
    for (int i = 0; i < kBlock; ++i) any |= c[i];
    if (any & 0x00FFFFFFu) break;
  }
  while (x < w && colour_at(row, x) == 0) ++x;
  return x;
}

// The first x from `x` whose pixel is black (w when none).
inline int32_t skip_lit(const uint8_t* row, int32_t x, int32_t w) {
  for (; x + kBlock <= w; x += kBlock) {
    uint32_t c[kBlock];
    std::memcpy(c, row + size_t(x) * 4, sizeof c);
    uint32_t black = 0;
    for (int i = 0; i < kBlock; ++i) black |= (c[i] & 0x00FFFFFFu) == 0;
    if (black) break;
  }
  while (x < w && colour_at(row, x) != 0) ++x;
  return x;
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
      x = skip_black(row, x, w);
      if (x == w) break;
      const int32_t start = x;
      x = skip_lit(row, x, w);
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
