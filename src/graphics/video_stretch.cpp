#include "graphics/video_stretch.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace mv {
namespace {

// One output coordinate's two source neighbours and the weight of the second (of 256).
struct Tap {
  int32_t first, second;
  int32_t weight;
};

std::vector<Tap> taps(int32_t source, int64_t whole, int64_t from, int32_t count) {
  std::vector<Tap> t(static_cast<size_t>(count));
  const double scale = double(source) / double(whole);
  for (int32_t i = 0; i < count; ++i) {
    const double at = std::clamp((double(from + i) + 0.5) * scale - 0.5, 0.0, double(source - 1));
    const int32_t first = int32_t(at);
    t[size_t(i)] = {first, std::min(first + 1, source - 1), int32_t(std::lround((at - first) * 256))};
  }
  return t;
}

}  // namespace

void stretch_visible(const uint8_t* src, int32_t sw, int32_t sh, int64_t dw, int64_t dh, int64_t vx, int64_t vy,
                     int32_t vw, int32_t vh, uint8_t* out) {
  if (sw < 1 || sh < 1 || dw < 1 || dh < 1 || vw < 1 || vh < 1) return;
  const std::vector<Tap> columns = taps(sw, dw, vx, vw);
  const std::vector<Tap> rows = taps(sh, dh, vy, vh);
  const size_t src_stride = size_t(sw) * 4;
  for (int32_t j = 0; j < vh; ++j) {
    // Rows are stored bottom-up: row r from the top is buffer row height - 1 - r.
    const Tap& row = rows[size_t(j)];
    const uint8_t* upper = src + size_t(sh - 1 - row.first) * src_stride;
    const uint8_t* lower = src + size_t(sh - 1 - row.second) * src_stride;
    uint8_t* o = out + size_t(vh - 1 - j) * size_t(vw) * 4;
    for (int32_t i = 0; i < vw; ++i, o += 4) {
      const Tap& col = columns[size_t(i)];
      const uint8_t* a = upper + size_t(col.first) * 4;
      const uint8_t* b = upper + size_t(col.second) * 4;
      const uint8_t* c = lower + size_t(col.first) * 4;
      const uint8_t* d = lower + size_t(col.second) * 4;
      for (int k = 0; k < 4; ++k) {
        const int32_t top = a[k] * 256 + (b[k] - a[k]) * col.weight;
        const int32_t bottom = c[k] * 256 + (d[k] - c[k]) * col.weight;
        o[k] = uint8_t((top * 256 + (bottom - top) * row.weight + 32768) >> 16);
      }
    }
  }
}

}  // namespace mv
