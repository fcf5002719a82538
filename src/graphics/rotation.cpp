// Rotation about the centre by whole degrees: 16.16 source coordinates stepped along each row
// over the span of columns whose source lies inside the image.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "graphics/display_object.h"
#include "graphics/image_operations.h"

namespace mv {
namespace {

constexpr double kPi = 3.1415926535;

struct StepTable {
  std::array<int32_t, 360> c{}, s{};
};

const StepTable& step_table() {
  static const StepTable table = [] {
    StepTable t;
    for (int d = 0; d < 360; ++d) {
      double radians = double(d) * kPi / 180.0;
      t.c[size_t(d)] = int32_t(std::cos(radians) * 65536.0);
      t.s[size_t(d)] = int32_t(std::sin(radians) * 65536.0);
    }
    return t;
  }();
  return table;
}

int64_t floor_div(int64_t a, int64_t b) {  // b > 0
  int64_t q = a / b;
  return (a % b != 0 && a < 0) ? q - 1 : q;
}
int64_t ceil_div(int64_t a, int64_t b) { return -floor_div(-a, b); }

// Narrows [lo, hi] to the columns c where 0 <= v0 + dv c < limit.
void narrow_span(int64_t v0, int64_t dv, int64_t limit, int64_t& lo, int64_t& hi) {
  if (dv == 0) {
    if (v0 < 0 || v0 >= limit) hi = lo - 1;
    return;
  }
  if (dv > 0) {
    lo = std::max(lo, ceil_div(-v0, dv));
    hi = std::min(hi, floor_div(limit - 1 - v0, dv));
  } else {
    lo = std::max(lo, ceil_div(v0 - limit + 1, -dv));
    hi = std::min(hi, floor_div(v0, -dv));
  }
}

}  // namespace

void rotation_steps(int degrees, int32_t& c, int32_t& s) {
  const StepTable& t = step_table();
  c = t.c[size_t(degrees)];
  s = t.s[size_t(degrees)];
}

void rotate_image(DisplayObject& t, int degrees, PixelImage& out) {
  int32_t c, s;
  rotation_steps(degrees, c, s);
  const int64_t w = t.width, h = t.height, cx = w / 2, cy = h / 2;
  const int64_t col_limit = w * 65536, row_limit = h * 65536;
  for (int64_t r = 0; r < h; ++r) {
    // Source coordinates of column 0 of this buffer row, in 16.16.
    const int64_t col0 = cx * 65536 - c * cx - s * (r - cy);
    const int64_t row0 = cy * 65536 - s * cx + c * (r - cy);
    int64_t lo = 0, hi = w - 1;
    narrow_span(col0, c, col_limit, lo, hi);
    narrow_span(row0, s, row_limit, lo, hi);
    if (lo > hi) continue;
    uint8_t* o = out.row(int32_t(r)) + lo * 4;
    int64_t u = col0 + c * lo, v = row0 + s * lo;
    for (int64_t x = lo; x <= hi; ++x, u += c, v += s, o += 4)
      std::memcpy(o, t.pixels.get() + (size_t(v >> 16) * size_t(w) + size_t(u >> 16)) * 4, 4);
  }
}

int run_rotation(EffectRun& run) {
  const int64_t variant = run.selecting_value;
  if (variant != 1 && variant != 2) return 0;
  DisplayObject& t = run.target;
  const int degrees = int(((run.request.parameter % 360) + 360) % 360);
  DisplayObject* receiver = run.destination ? run.destination : &t;
  PixelImage image;
  if (allocate_image(run, t.width, t.height, image) != 0) return -1;
  const size_t bytes = size_t(t.width) * size_t(t.height) * 4;
  // The overdrawing variant leaves a reused destination's corners as they were (D = T holds
  // T's old pixels there); everything else starts from zero bytes.
  bool keeps_corners = variant == 2 && degrees != 90 && degrees != 270 && run.destination &&
                       receiver->pixels && size_t(receiver->width) * size_t(receiver->height) * 4 == bytes;
  if (keeps_corners) std::memcpy(image.pixels.get(), receiver->pixels.get(), bytes);
  else std::memset(image.pixels.get(), 0, bytes);
  rotate_image(t, degrees, image);
  install_image(*receiver, image);
  receiver->has_alpha = degrees % 180 != 0 ? 1 : t.has_alpha;
  return 0;
}

}  // namespace mv
