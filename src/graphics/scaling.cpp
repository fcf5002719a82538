// Resampling a region of T to W x H: nearest neighbour, bilinear, bicubic, box and two-sample
// reduction. Source columns and rows are tabulated once per call.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "graphics/display_object.h"
#include "graphics/image_operations.h"
#include "graphics/kernels/pixel_ops.h"

namespace mv {
namespace {

int64_t buffer_row_of(const DisplayObject& t, int64_t y_from_top) { return int64_t(t.height) - 1 - y_from_top; }

bool inside(int64_t v, int32_t n) { return v >= 0 && v < n; }

const uint8_t* pixel_or_null(DisplayObject& t, int64_t x, int64_t buffer_row) {
  if (!inside(x, t.width) || !inside(buffer_row, t.height)) return nullptr;
  return t.pixels.get() + (size_t(buffer_row) * size_t(t.width) + size_t(x)) * 4;
}

// The cubic convolution kernel at distance d.
double cubic_weight(double d) {
  if (d <= 1) return 1 - 2 * d * d + d * d * d;
  if (d <= 2) return 4 - 8 * d + 5 * d * d - d * d * d;
  return 0;
}

// The four taps of one axis: the first source index and the weights (0 for taps outside T).
struct CubicTaps {
  int64_t first = 0;
  double weight[4] = {0, 0, 0, 0};
  bool valid[4] = {false, false, false, false};
};

std::vector<CubicTaps> cubic_taps(int64_t origin, int32_t whole, int32_t out_size, int32_t limit) {
  std::vector<CubicTaps> taps(static_cast<size_t>(out_size));
  for (int32_t i = 0; i < out_size; ++i) {
    double pos = double(origin) + double(whole) * double(i) / double(out_size);
    CubicTaps& t = taps[size_t(i)];
    t.first = int64_t(std::floor(pos)) - 1;
    for (int n = 0; n < 4; ++n) {
      int64_t at = t.first + n;
      t.valid[n] = inside(at, limit);
      t.weight[n] = t.valid[n] ? cubic_weight(std::fabs(double(at) - pos)) : 0.0;
    }
  }
  return taps;
}

// Converts a weighted mean to a byte: clamped first, so nothing non-finite or out of range is
// converted.
uint8_t to_byte(double v) {
  if (!(v > 0)) return 0;
  if (v >= 255) return 255;
  return uint8_t(v);
}

}  // namespace

void scale_nearest(DisplayObject& t, const ImageEffectRequest& r, PixelImage& out) {
  const int64_t step_x = ((r.x2 - r.x1 + 1) << 16) / out.width, step_y = ((r.y2 - r.y1 + 1) << 16) / out.height;
  // Source columns grow with i, so those inside T form one run [first, last).
  std::vector<uint32_t> columns(static_cast<size_t>(out.width));
  int32_t first = out.width, last = 0;
  int64_t acc = 0;
  for (int32_t i = 0; i < out.width; ++i, acc += step_x) {
    int64_t x = r.x1 + (acc >> 16);
    if (!inside(x, t.width)) continue;
    columns[size_t(i)] = uint32_t(x);
    first = std::min(first, i);
    last = i + 1;
  }
  acc = 0;
  for (int32_t j = 0; j < out.height; ++j, acc += step_y) {
    uint8_t* o = out.row(j);
    int64_t row = buffer_row_of(t, r.y2 - (acc >> 16));
    if (!inside(row, t.height) || first >= last) {
      std::memset(o, 0, size_t(out.width) * 4);
      continue;
    }
    std::memset(o, 0, size_t(first) * 4);
    std::memset(o + size_t(last) * 4, 0, size_t(out.width - last) * 4);
    const uint8_t* src = t.pixels.get() + size_t(row) * t.stride();
    for (int32_t i = first; i < last; ++i) std::memcpy(o + size_t(i) * 4, src + size_t(columns[size_t(i)]) * 4, 4);
  }
}

void scale_bilinear(const PixelOps& ops, DisplayObject& t, const ImageEffectRequest& r, PixelImage& out) {
  const int64_t region_w = r.x2 - r.x1 + 1, region_h = r.y2 - r.y1 + 1;
  std::vector<int32_t> left(static_cast<size_t>(out.width)), right(static_cast<size_t>(out.width)),
      frac(static_cast<size_t>(out.width));
  std::vector<uint8_t> valid(static_cast<size_t>(out.width));
  for (int32_t i = 0; i < out.width; ++i) {
    int64_t p = (int64_t(i) * 65536 / out.width * region_w) >> 8;
    int64_t x = r.x1 + (p >> 8);
    valid[size_t(i)] = inside(x, t.width);
    // The neighbour past the last column repeats it.
    int64_t x0 = valid[size_t(i)] ? x : 0, x1 = std::min<int64_t>(x0 + 1, t.width - 1);
    left[size_t(i)] = int32_t(x0 * 4);
    right[size_t(i)] = int32_t(x1 * 4);
    frac[size_t(i)] = int32_t(p & 255);
  }
  const int64_t base_row = buffer_row_of(t, r.y2);
  for (int32_t j = 0; j < out.height; ++j) {
    uint8_t* o = out.row(j);
    int64_t p = (int64_t(j) * 65536 / out.height * region_h) >> 8;
    int64_t row = base_row + (p >> 8);
    if (!inside(row, t.height)) {
      std::memset(o, 0, size_t(out.width) * 4);
      continue;
    }
    const uint8_t* row0 = t.pixels.get() + size_t(row) * t.stride();
    const uint8_t* row1 = t.pixels.get() + size_t(std::min<int64_t>(row + 1, t.height - 1)) * t.stride();
    ops.bilinear_row(o, row0, row1, left.data(), right.data(), frac.data(), int(p & 255), size_t(out.width));
    for (int32_t i = 0; i < out.width; ++i)
      if (!valid[size_t(i)]) std::memset(o + size_t(i) * 4, 0, 4);
  }
}

// The four bytes of a pixel as one vector of doubles: every tap is one multiply and one add
// per lane, in the same order for every byte.
typedef double ByteQuad __attribute__((vector_size(32)));
typedef int32_t IntQuad __attribute__((vector_size(16)));

// Source rows converted to doubles once each; the four rows one result row needs are
// consecutive, so slot (row & 3) never holds another of them.
class ConvertedRows {
 public:
  explicit ConvertedRows(DisplayObject& t) : t_(t), rows_(size_t(t.width) * 4) {}
  const ByteQuad* row(int64_t r) {
    size_t slot = size_t(r & 3);
    ByteQuad* out = rows_.data() + slot * size_t(t_.width);
    if (tags_[slot] != r) {
      const uint8_t* src = t_.pixels.get() + size_t(r) * t_.stride();
      for (int32_t x = 0; x < t_.width; ++x) {
        const uint8_t* px = src + size_t(x) * 4;
        IntQuad bytes = {px[0], px[1], px[2], px[3]};
        out[x] = __builtin_convertvector(bytes, ByteQuad);
      }
      tags_[slot] = r;
    }
    return out;
  }

 private:
  DisplayObject& t_;
  std::vector<ByteQuad> rows_;
  int64_t tags_[4] = {-1, -1, -1, -1};
};

void scale_bicubic(DisplayObject& t, const ImageEffectRequest& r, PixelImage& out) {
  std::vector<CubicTaps> cols = cubic_taps(r.x1, t.width, out.width, t.width);
  std::vector<CubicTaps> rows = cubic_taps(buffer_row_of(t, r.y2), t.height, out.height, t.height);
  ConvertedRows converted(t);
  for (int32_t j = 0; j < out.height; ++j) {
    const CubicTaps& ry = rows[size_t(j)];
    const ByteQuad* src[4] = {};
    for (int m = 0; m < 4; ++m)
      if (ry.valid[m]) src[m] = converted.row(ry.first + m);
    const bool all_rows = src[0] && src[3];
    uint8_t* o = out.row(j);
    auto interior = [&](int32_t i) { return all_rows && cols[size_t(i)].valid[0] && cols[size_t(i)].valid[3]; };
    auto store = [&](int32_t i, const ByteQuad& sum, double weights) {
      for (int k = 0; k < 4; ++k) o[size_t(i) * 4 + k] = weights == 0 ? 0 : to_byte(sum[k] / weights);
    };
    for (int32_t i = 0; i < out.width; ++i) {
      // One fixed order per pixel: rows, then columns; taps outside T are skipped.
      constexpr int kGroup = 4;
      if (i + kGroup <= out.width && interior(i) && interior(i + kGroup - 1)) {
        // Neighbours inside T together: independent chains of additions, each in its own
        // pixel's order.
        ByteQuad sums[kGroup] = {};
        double weights[kGroup] = {};
        for (int m = 0; m < 4; ++m)
          for (int n = 0; n < 4; ++n)
            for (int g = 0; g < kGroup; ++g) {
              const CubicTaps& c = cols[size_t(i + g)];
              double w = ry.weight[m] * c.weight[n];
              weights[g] += w;
              sums[g] += w * src[m][c.first + n];
            }
        for (int g = 0; g < kGroup; ++g) store(i + g, sums[g], weights[g]);
        i += kGroup - 1;
        continue;
      }
      const CubicTaps& cx = cols[size_t(i)];
      ByteQuad sum = {0, 0, 0, 0};
      double weights = 0;
      for (int m = 0; m < 4; ++m) {
        if (!src[m]) continue;
        for (int n = 0; n < 4; ++n) {
          if (!cx.valid[n]) continue;
          double w = ry.weight[m] * cx.weight[n];
          weights += w;
          sum += w * src[m][cx.first + n];
        }
      }
      store(i, sum, weights);
    }
  }
}

void reduce_box(const PixelOps& ops, DisplayObject& t, const ImageEffectRequest& r, PixelImage& out) {
  const int64_t k = std::max<int64_t>(t.width / out.width, 1);
  const int64_t base_row = buffer_row_of(t, r.y2);
  const uint64_t area = uint64_t(k * k);
  for (int32_t j = 0; j < out.height; ++j) {
    uint8_t* o = out.row(j);
    const int64_t row = base_row + j * k;
    int32_t done = 0;
    // Pairs of rows and columns wholly inside T go through the half-size row routine.
    if (k == 2 && inside(row, t.height) && inside(row + 1, t.height) && inside(r.x1, t.width)) {
      int64_t whole = (int64_t(t.width) - r.x1) / 2;
      done = int32_t(std::clamp<int64_t>(whole, 0, out.width));
      ops.half_scale(o, t.pixels.get() + size_t(row) * t.stride() + size_t(r.x1) * 4, size_t(t.width), size_t(done));
    }
    // Only the part of a block inside T is read (the rest counts as zero bytes), so a huge k
    // costs no more than T's pixels.
    const int64_t rows_inside = std::clamp<int64_t>(int64_t(t.height) - row, 0, k);
    for (int32_t i = done; i < out.width; ++i) {
      const int64_t x = r.x1 + i * k;
      const int64_t columns_inside = std::clamp<int64_t>(int64_t(t.width) - x, 0, k);
      uint64_t sum[4] = {0, 0, 0, 0};
      for (int64_t dy = 0; dy < rows_inside; ++dy) {
        const uint8_t* px = t.pixels.get() + size_t(row + dy) * t.stride() + size_t(x) * 4;
        for (int64_t dx = 0; dx < columns_inside; ++dx, px += 4)
          for (int c = 0; c < 4; ++c) sum[c] += px[c];
      }
      for (int c = 0; c < 4; ++c) o[size_t(i) * 4 + c] = uint8_t(sum[c] / area);
    }
  }
}

void reduce_two_sample(DisplayObject& t, const ImageEffectRequest& r, PixelImage& out) {
  const int64_t k = std::max<int64_t>(t.width / out.width, 1);
  const int64_t base_row = buffer_row_of(t, r.y2);
  static const uint8_t kZero[4] = {0, 0, 0, 0};
  for (int32_t j = 0; j < out.height; ++j) {
    uint8_t* o = out.row(j);
    const int64_t row = base_row + j * k;
    for (int32_t i = 0; i < out.width; ++i) {
      const uint8_t* a = pixel_or_null(t, r.x1 + i * k, row);
      const uint8_t* b = pixel_or_null(t, r.x1 + i * k + k - 1, row + 1);
      if (!a) a = kZero;
      if (!b) b = kZero;
      for (int c = 0; c < 4; ++c) o[size_t(i) * 4 + c] = uint8_t((a[c] + b[c]) >> 1);
    }
  }
}

namespace {

// Scaled placement: the receiver becomes W x H; a receiver that changes size takes T's flag.
void place_scaled(EffectRun& run, PixelImage& image) {
  DisplayObject* d = run.destination;
  if (!d) {
    install_image(run.target, image);
    return;
  }
  bool same_size = d->pixels && d->width == image.width && d->height == image.height;
  install_image(*d, image);
  if (!same_size) d->has_alpha = run.target.has_alpha;
}

}  // namespace

int run_scaling(EffectRun& run) {
  const ImageEffectRequest& r = run.request;
  const int id = run.selecting_id;
  const int64_t value = run.selecting_value;
  // 16 ... 18 select by value; other values select no algorithm.
  if (id != 15 && value != 1 && !(id == 18 && value == 2)) return 0;
  int64_t region_w, region_h;
  if (!region_size(r, region_w, region_h)) return 0;
  PixelImage image;
  if (allocate_image(run, r.width, r.height, image) != 0) return -1;
  DisplayObject& t = run.target;
  switch (id) {
    case 15: scale_nearest(t, r, image); break;
    case 16: scale_bilinear(run.ops, t, r, image); break;
    case 17: scale_bicubic(t, r, image); break;
    default:
      if (value == 1) reduce_box(run.ops, t, r, image);
      else reduce_two_sample(t, r, image);
      break;
  }
  place_scaled(run, image);
  return 0;
}

}  // namespace mv
