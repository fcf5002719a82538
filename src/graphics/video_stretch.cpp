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
  // Columns the visible part reads: the two source rows are blended over these only.
  const int32_t first_column = columns.front().first, last_column = columns.back().second;
  const size_t src_stride = size_t(sw) * 4;
  std::vector<uint16_t> blended(size_t(last_column - first_column + 1) * 4);
  for (int32_t j = 0; j < vh; ++j) {
    // Rows are stored bottom-up: row r from the top is buffer row height - 1 - r.
    const Tap& row = rows[size_t(j)];
    const uint8_t* upper = src + size_t(sh - 1 - row.first) * src_stride + size_t(first_column) * 4;
    const uint8_t* lower = src + size_t(sh - 1 - row.second) * src_stride + size_t(first_column) * 4;
    // The row between the two source rows, in 8.8 fixed point.
    for (size_t k = 0; k < blended.size(); ++k)
      blended[k] = uint16_t(upper[k] * 256 + (lower[k] - upper[k]) * row.weight);
    uint8_t* o = out + size_t(vh - 1 - j) * size_t(vw) * 4;
    for (int32_t i = 0; i < vw; ++i, o += 4) {
      const Tap& col = columns[size_t(i)];
      const uint16_t* a = &blended[size_t(col.first - first_column) * 4];
      const uint16_t* b = &blended[size_t(col.second - first_column) * 4];
      for (int k = 0; k < 4; ++k) o[k] = uint8_t((a[k] * 256 + (b[k] - a[k]) * col.weight + 32768) >> 16);
    }
  }
}

}  // namespace mv
