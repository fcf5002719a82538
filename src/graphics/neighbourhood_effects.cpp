// Operations whose result pixels depend on their neighbours: blur, mosaic and glass.
#include <algorithm>
#include <cstring>
#include <vector>

#include "graphics/display_object.h"
#include "graphics/display_tree.h"
#include "graphics/image_operations.h"
#include "host/engine.h"

namespace mv {
namespace {

// Horizontal window sums of one row: out[x * 3 + k] = sum of channel k over columns
// max(x - e, 0) ... min(x + e, w - 1), from prefix sums, so the cost does not grow with e.
void row_window_sums(const uint8_t* row, int32_t w, int32_t e, std::vector<uint32_t>& prefix, uint32_t* out) {
  // prefix[(x+1)*3 + k] holds channel k summed over columns 0..x; the caller sizes prefix at (w +
  // 1) * 3.
  for (int k = 0; k < 3; ++k) prefix[k] = 0;
  for (int32_t x = 0; x < w; ++x)
    for (int k = 0; k < 3; ++k) prefix[size_t(x + 1) * 3 + k] = prefix[size_t(x) * 3 + k] + row[size_t(x) * 4 + k];
  for (int32_t x = 0; x < w; ++x) {
    // The window is clipped at both edges. With w=5 and e=2, x=0 gives lo=0 and hi=3, which covers
    // columns 0..2.
    size_t hi = size_t(std::min(x + e, w - 1)) + 1, lo = size_t(std::max(x - e, 0));
    for (int k = 0; k < 3; ++k) out[size_t(x) * 3 + k] = prefix[hi * 3 + k] - prefix[lo * 3 + k];
  }
}

// The count uses the same clipping: i=0, n=5 and e=2 give 2 - 0 + 1 = 3.
int32_t window_count(int32_t i, int32_t n, int32_t e) { return std::min(i + e, n - 1) - std::max(i - e, 0) + 1; }

// These are the 24 orderings of four items. Entry n % 24 says which old pixel each block position
// takes its colour from.
constexpr uint8_t kGlassPermutations[24][4] = {
    {3, 2, 1, 0}, {2, 3, 1, 0}, {3, 1, 2, 0}, {1, 3, 2, 0}, {2, 1, 3, 0}, {1, 2, 3, 0},
    {3, 2, 0, 1}, {2, 3, 0, 1}, {3, 0, 2, 1}, {0, 3, 2, 1}, {2, 0, 3, 1}, {0, 2, 3, 1},
    {3, 1, 0, 2}, {1, 3, 0, 2}, {3, 0, 1, 2}, {0, 3, 1, 2}, {1, 0, 3, 2}, {0, 1, 3, 2},
    {2, 1, 0, 3}, {1, 2, 0, 3}, {2, 0, 1, 3}, {0, 2, 1, 3}, {1, 0, 2, 3}, {0, 1, 2, 3},
};

// The block at column x, buffer row r gets its own B, G, R shuffled; the A bytes stay.
void shuffle_block(PixelImage& image, int32_t x, int32_t r, int n) {
  // These are the 2x2 block's pixels (x,r), (x+1,r), (x,r+1) and (x+1,r+1); the caller keeps x+1
  // and r+1 inside the image.
  uint8_t* p[4] = {image.row(r) + size_t(x) * 4, image.row(r) + size_t(x + 1) * 4, image.row(r + 1) + size_t(x) * 4,
                   image.row(r + 1) + size_t(x + 1) * 4};
  uint8_t old[4][3];
  // The colours are saved first, because writing in place would let the permutation read pixels
  // that were already overwritten.
  for (int i = 0; i < 4; ++i) std::memcpy(old[i], p[i], 3);
  const uint8_t* from = kGlassPermutations[n % 24];
  for (int i = 0; i < 4; ++i) std::memcpy(p[i], old[from[i]], 3);
}

// Start of the first block of a grid with edges at centre + k g that reaches 0.
int32_t first_block_start(int32_t centre, int32_t g) { return centre - (centre + g - 1) / g * g; }

// The whole of T in a new image, for the operations that always work on all of it.
int whole_copy(EffectRun& run, PixelImage& image) {
  DisplayObject& t = run.target;
  // An allocation failure is passed up as -1 before anything is copied.
  if (allocate_image(run, t.width, t.height, image) != 0) return -1;
  std::memcpy(image.pixels.get(), t.pixels.get(), size_t(t.width) * size_t(t.height) * 4);
  return 0;
}

}  // namespace

void blur_image(const uint8_t* src, size_t src_stride, uint8_t* out, int32_t w, int32_t h, int32_t e) {
  // e is kept at 1 or more, so no window is empty.
  e = std::clamp(e, 1, std::max(w, h));
  // columns holds, for each column and channel, the sum of the horizontal window sums of the rows
  // now inside the vertical window: a box sum.
  std::vector<uint32_t> prefix(size_t(w + 1) * 3), row_sums(size_t(w) * 3), columns(size_t(w) * 3, 0);
  std::vector<int32_t> count_x(static_cast<size_t>(w));
  for (int32_t x = 0; x < w; ++x) count_x[size_t(x)] = window_count(x, w, e);
  // Removing a row subtracts exactly what adding it put in, so unsigned wrap-around cancels out.
  auto add_row = [&](int32_t y, bool add) {
    row_window_sums(src + size_t(y) * src_stride, w, e, prefix, row_sums.data());
    for (size_t i = 0; i < row_sums.size(); ++i) columns[i] = add ? columns[i] + row_sums[i] : columns[i] - row_sums[i];
  };
  // The vertical window for y=0 is rows 0..min(e, h-1).
  for (int32_t y = 0; y <= std::min(e, h - 1); ++y) add_row(y, true);
  for (int32_t y = 0; y < h; ++y) {
    uint32_t count_y = uint32_t(window_count(y, h, e));
    const uint8_t* s = src + size_t(y) * src_stride;
    uint8_t* o = out + size_t(y) * size_t(w) * 4;
    for (int32_t x = 0; x < w; ++x) {
      // Edge pixels divide by smaller windows: a corner with e=1 divides by 2 * 2 = 4.
      uint32_t count = uint32_t(count_x[size_t(x)]) * count_y;
      for (int k = 0; k < 3; ++k) o[size_t(x) * 4 + k] = uint8_t(columns[size_t(x) * 3 + k] / count);
      // Alpha is copied from the source, not blurred.
      o[size_t(x) * 4 + 3] = s[size_t(x) * 4 + 3];
    }
    // Dropping row y-e and adding row y+e+1 leaves the sums for the window of row y+1.
    if (y - e >= 0) add_row(y - e, false);
    if (y + e + 1 < h) add_row(y + e + 1, true);
  }
}

int run_blur(EffectRun& run) {
  const ImageEffectRequest& r = run.request;
  int64_t w, h;
  // When region_size gives no region, nothing is drawn and 0 is returned.
  if (!region_size(r, w, h)) return 0;
  PixelImage image;
  if (allocate_image(run, w, h, image) != 0) return -1;
  DisplayObject& t = run.target;
  // The radius is held in 1..256.
  int32_t e = int32_t(std::clamp<int64_t>(r.parameter, 1, 256));
  blur_image(t.pixel_at(int32_t(r.x1), int32_t(r.y2)), t.stride(), image.pixels.get(), int32_t(w), int32_t(h), e);
  place_region_result(run, image);
  return 0;
}

int run_mosaic(EffectRun& run) {
  DisplayObject& t = run.target;
  PixelImage image;
  if (whole_copy(run, image) != 0) return -1;
  const int32_t g = int32_t(std::clamp<int64_t>(run.request.parameter, 1, 256));
  // A block edge falls on the centre row or column. Height 10 with g=4 gives centre 5 and a first
  // start of 5 - 8 = -3, so the blocks are -3..0, 1..4, 5..8 and 9..12, clipped to the image.
  for (int32_t r0 = first_block_start(t.height / 2, g); r0 < t.height; r0 += g) {
    int32_t rb = std::max(r0, 0), re = std::min(r0 + g, t.height);
    for (int32_t c0 = first_block_start(t.width / 2, g); c0 < t.width; c0 += g) {
      int32_t cb = std::max(c0, 0), ce = std::min(c0 + g, t.width);
      uint64_t sum[3] = {0, 0, 0};
      for (int32_t r = rb; r < re; ++r)
        for (int32_t c = cb; c < ce; ++c)
          for (int k = 0; k < 3; ++k) sum[k] += image.row(r)[size_t(c) * 4 + k];
      // The first start lies above -g, so every clipped block keeps at least one row and column,
      // and count is never 0.
      uint64_t count = uint64_t(re - rb) * uint64_t(ce - cb);
      for (int32_t r = rb; r < re; ++r)
        for (int32_t c = cb; c < ce; ++c)
          for (int k = 0; k < 3; ++k) image.row(r)[size_t(c) * 4 + k] = uint8_t(sum[k] / count);
    }
  }
  place_region_result(run, image);
  return 0;
}

int run_glass(EffectRun& run) {
  DisplayObject& t = run.target;
  PixelImage image;
  if (whole_copy(run, image) != 0) return -1;
  // The state is a reference into the engine's display, so it carries over from one glass run to
  // the next.
  uint32_t& random = run.engine.display->glass_random;
  const int32_t left = 0, right = t.width - 1, bottom = 0, top = t.height - 1;
  // The parameter is held in 0..256 and halved: 7 gives 3 passes.
  const int64_t passes = std::clamp<int64_t>(run.request.parameter, 0, 256) / 2;
  for (int32_t k = 0; k < passes; ++k) {
    // Pass k sweeps 2x2 blocks from offset k forward, then from the far corner offset by k
    // backward, so the block boundaries shift between sweeps.
    for (int32_t r = bottom + k; r + 1 <= top; r += 2)
      for (int32_t x = left + k; x + 1 <= right; x += 2) shuffle_block(image, x, r, next_glass_random(random));
    for (int32_t r = top - 1 - k; r >= bottom; r -= 2)
      for (int32_t x = right - 1 - k; x >= left; x -= 2) shuffle_block(image, x, r, next_glass_random(random));
  }
  place_region_result(run, image);
  return 0;
}

}  // namespace mv
