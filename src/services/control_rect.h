#pragma once
// The rectangle of a control the engine draws itself (a menu, its items, a dialog's buttons and
// edit box), in its window's pixels.
#include <cstdint>

namespace mv {

struct ControlRect {
  int32_t x = 0, y = 0, width = 0, height = 0;
  bool contains(int32_t px, int32_t py) const {
    return px >= x && py >= y && int64_t(px) < int64_t(x) + width && int64_t(py) < int64_t(y) + height;
  }
};

}  // namespace mv
