#pragma once
// A window's outline from an image: in every row, each maximal run of pixels that are not
// black (red, green and blue all 0) is one rectangle, rows counted from the top.
#include <cstddef>
#include <vector>

#include "platform/window_system.h"

namespace mv {

struct DisplayObject;

// The outline may hold this many rectangles; one more makes the image unusable.
inline constexpr size_t kMaxShapeRects = 1999;

enum class ShapeBuild { ok, no_pixels, too_complex };

// Fills `rects` from the image (cleared first). An all-black image gives no rectangles.
ShapeBuild build_window_shape(const DisplayObject& image, std::vector<ShapeRect>& rects);

}  // namespace mv
