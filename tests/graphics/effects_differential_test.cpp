// The effect and resampling routines against their plain definitions on random images: blur
// by sliding sums, box reduction and half_scale, nearest copies, rotation spans and
// permutations, mosaic means, glass shuffles, and the bilinear row at every level.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "graphics/display_object.h"
#include "graphics/image_operations.h"
#include "graphics/kernels/kernel_select.h"
#include "graphics/kernels/pixel_ops.h"

namespace mv {
namespace {

// The helper fills every byte, alpha included. An ASSERT failure here returns from this helper
// only, and gtest still marks the test failed.
void random_pixels(DisplayObject& o, int w, int h, std::mt19937& rng) {
  ASSERT_TRUE(allocate_pixels(o, w, h));
  for (size_t i = 0; i < size_t(w) * size_t(h) * 4; ++i) o.pixels[i] = uint8_t(rng());
}

// The buffer is zeroed so that pixels the routine under test never writes compare as 0. The
// rotation check below expects exactly that for sources outside the image.
PixelImage new_image(int w, int h) {
  PixelImage img;
  img.width = w;
  img.height = h;
  img.pixels = new_pixel_buffer(w, h);
  std::memset(img.pixels.get(), 0, size_t(w) * size_t(h) * 4);
  return img;
}

// Addresses storage row r directly, with rows width * 4 bytes apart and no flip. Callers convert
// bottom-up y values themselves.
const uint8_t* buffer_pixel(const DisplayObject& o, int64_t x, int64_t r) {
  return o.pixels.get() + (size_t(r) * size_t(o.width) + size_t(x)) * 4;
}

TEST(EffectsDifferential, BlurEqualsTheWindowDefinition) {
  std::mt19937 rng(7);
  for (int round = 0; round < 40; ++round) {
    int w = 1 + int(rng() % 23), h = 1 + int(rng() % 19);
    // The first eight rounds take radius 1..8. Later rounds draw from the list, whose larger
    // values exceed every image side and so make the window cover the whole picture.
    int e = round < 8 ? 1 + round : std::vector<int>{9, 16, 31, 64, 255, 256}[rng() % 6];
    DisplayObject src;
    random_pixels(src, w, h, rng);
    std::vector<uint8_t> out(size_t(w) * size_t(h) * 4);
    blur_image(src.pixels.get(), src.stride(), out.data(), w, h, e);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        uint32_t sum[3] = {0, 0, 0}, count = 0;
        // The window is clipped to the image, so count shrinks near edges. For example, with e = 1
        // the corner of a 3 x 3 image averages 4 pixels and its centre averages 9.
        for (int yy = std::max(0, y - e); yy <= std::min(h - 1, y + e); ++yy)
          for (int xx = std::max(0, x - e); xx <= std::min(w - 1, x + e); ++xx) {
            ++count;
            for (int k = 0; k < 3; ++k) sum[k] += buffer_pixel(src, xx, yy)[k];
          }
        const uint8_t* o = out.data() + (size_t(y) * size_t(w) + size_t(x)) * 4;
        // Colour is the truncated integer mean of the clipped window, and the next check requires
        // alpha to pass through untouched.
        for (int k = 0; k < 3; ++k) ASSERT_EQ(o[k], sum[k] / count) << w << "x" << h << " e " << e;
        ASSERT_EQ(o[3], buffer_pixel(src, x, y)[3]);
      }
  }
}

TEST(EffectsDifferential, BoxReductionIsTheBlockMeanWithZerosPastT) {
  std::mt19937 rng(11);
  const PixelOps& ops = pixel_ops_for(machine_simd_level());
  for (int round = 0; round < 40; ++round) {
    int w = 2 + int(rng() % 30), h = 2 + int(rng() % 20);
    DisplayObject t;
    random_pixels(t, w, h, rng);
    int out_w = 1 + int(rng() % w), out_h = 1 + int(rng() % h);
    ImageEffectRequest r;
    // x1 is the left column. y2 counts rows from the bottom, so the first sampled storage row is h
    // - 1 - y2.
    r.x1 = rng() % w;
    r.y2 = rng() % h;
    PixelImage out = new_image(out_w, out_h);
    reduce_box(ops, t, r, out);
    // The block side comes from the width ratio alone and is at least 1. For example, w 30 and
    // out_w 7 give k = 4.
    int64_t k = std::max(1, w / out_w);
    for (int j = 0; j < out_h; ++j)
      for (int i = 0; i < out_w; ++i)
        for (int c = 0; c < 4; ++c) {
          uint32_t sum = 0;
          for (int64_t dy = 0; dy < k; ++dy)
            for (int64_t dx = 0; dx < k; ++dx) {
              int64_t x = r.x1 + i * k + dx, row = (h - 1 - r.y2) + j * k + dy;
              // Samples past the right or bottom edge add nothing, but the divisor stays k * k. A
              // block with only 2 of its 4 samples inside therefore has mean sum / 4.
              if (x < w && row < h) sum += buffer_pixel(t, x, row)[c];
            }
          ASSERT_EQ(out.row(j)[i * 4 + c], sum / uint32_t(k * k)) << w << " " << out_w;
        }
  }
}

TEST(EffectsDifferential, BoxReductionByTwoIsHalfScale) {
  std::mt19937 rng(5);
  DisplayObject t;
  random_pixels(t, 40, 6, rng);
  ImageEffectRequest r;
  // With y2 = 5 on a 6-row picture, sampling starts at storage row 0. The 40 x 6 to 20 x 3
  // reduction gives k = 2, so output row j starts at storage row 2j.
  r.y2 = 5;
  PixelImage out = new_image(20, 3);
  reduce_box(pixel_ops_for(machine_simd_level()), t, r, out);
  std::vector<uint8_t> expected(20 * 4);
  for (int j = 0; j < 3; ++j) {
    pixel_ops_for(SimdLevel::reference).half_scale(expected.data(), t.pixels.get() + size_t(2 * j) * t.stride(), 40, 20);
    ASSERT_EQ(std::memcmp(out.row(j), expected.data(), expected.size()), 0) << j;
  }
}

TEST(EffectsDifferential, NearestAtTheRegionsSizeCopiesIt) {
  std::mt19937 rng(3);
  DisplayObject t;
  random_pixels(t, 17, 13, rng);
  ImageEffectRequest r;
  // The region is 13 x 9, the same as the output, so each output pixel takes exactly one source
  // pixel. Storage row 13 - 1 - 10 + j, that is 2 + j, follows from y2 being counted from the
  // bottom.
  r.x1 = 3, r.x2 = 15, r.y1 = 2, r.y2 = 10;
  PixelImage out = new_image(13, 9);
  scale_nearest(t, r, out);
  for (int j = 0; j < 9; ++j)
    ASSERT_EQ(std::memcmp(out.row(j), buffer_pixel(t, 3, 13 - 1 - 10 + j), 13 * 4), 0) << j;
}

TEST(EffectsDifferential, RotationTableFollowsTheFormula) {
  for (int d = 0; d < 360; ++d) {
    int32_t c, s;
    rotation_steps(d, c, s);
    double radians = double(d) * 3.1415926535 / 180.0;
    // The step values are cos and sin in 16.16 fixed point, truncated by the cast. For example, d
    // = 90 gives c = 0 and s = 65536.
    EXPECT_EQ(c, int32_t(std::cos(radians) * 65536.0)) << d;
    EXPECT_EQ(s, int32_t(std::sin(radians) * 65536.0)) << d;
  }
}

TEST(EffectsDifferential, RotationSpansMatchThePerPixelFormula) {
  std::mt19937 rng(9);
  for (int round = 0; round < 60; ++round) {
    int w = 1 + int(rng() % 21), h = 1 + int(rng() % 21), d = int(rng() % 360);
    DisplayObject t;
    random_pixels(t, w, h, rng);
    PixelImage out = new_image(w, h);
    rotate_image(t, d, out);
    int32_t c, s;
    rotation_steps(d, c, s);
    // Each output pixel maps back to a source pixel by rotating about (w / 2, h / 2) in fixed
    // point. At d = 0, c is 65536 and s is 0, so sx = x and sr = r. Sources that fall outside the
    // picture leave the zeroed output pixel at 0.
    const int64_t cx = w / 2, cy = h / 2;
    for (int64_t r = 0; r < h; ++r)
      for (int64_t x = 0; x < w; ++x) {
        int64_t sx = (cx * 65536 + c * (x - cx) - s * (r - cy)) >> 16;
        int64_t sr = (cy * 65536 + s * (x - cx) + c * (r - cy)) >> 16;
        uint32_t expected = 0, got;
        if (sx >= 0 && sx < w && sr >= 0 && sr < h) std::memcpy(&expected, buffer_pixel(t, sx, sr), 4);
        std::memcpy(&got, out.row(int32_t(r)) + x * 4, 4);
        ASSERT_EQ(got, expected) << w << "x" << h << " at " << d << " (" << x << ", " << r << ")";
      }
  }
}

TEST(EffectsDifferential, QuarterTurnsPermuteOddSquaresAndWholeTurnsCopy) {
  std::mt19937 rng(2);
  for (int n : {1, 3, 5, 9, 31}) {
    DisplayObject t;
    ASSERT_TRUE(allocate_pixels(t, n, n));
    std::vector<uint32_t> values(size_t(n) * size_t(n));
    // The multiplier is odd, so the values are distinct modulo 2^32. Equal sorted lists therefore
    // mean each source pixel appears exactly once.
    for (size_t i = 0; i < values.size(); ++i) values[i] = uint32_t(i) * 2654435761u;
    std::memcpy(t.pixels.get(), values.data(), values.size() * 4);
    for (int d : {0, 90, 180, 270}) {
      PixelImage out = new_image(n, n);
      rotate_image(t, d, out);
      std::vector<uint32_t> got(values.size());
      std::memcpy(got.data(), out.pixels.get(), got.size() * 4);
      // A zero turn must be an exact copy. The quarter turns are checked only as permutations, not
      // as positions, and odd sides give an integer centre.
      if (d == 0) {
        EXPECT_EQ(got, values);
        continue;
      }
      std::sort(got.begin(), got.end());
      std::vector<uint32_t> sorted = values;
      std::sort(sorted.begin(), sorted.end());
      EXPECT_EQ(got, sorted) << n << " at " << d;
    }
  }
}

TEST(EffectsDifferential, BilinearRowEqualsTheReferenceAtEveryLevel) {
  std::mt19937 rng(13);
  const PixelOps& ref = pixel_ops_for(SimdLevel::reference);
  // Each row holds 64 pixels plus 4 spare bytes. Left offsets are pixel-aligned up to 252, and
  // right is one pixel further, capped at 252, so the last pixel pairs with itself.
  std::vector<uint8_t> row0(64 * 4 + 4), row1(64 * 4 + 4);
  for (uint8_t& b : row0) b = uint8_t(rng());
  for (uint8_t& b : row1) b = uint8_t(rng());
  for (SimdLevel level : {SimdLevel::sse2, SimdLevel::avx2}) {
    // Levels above what the machine supports are skipped, so only kernels that can run are
    // compared.
    if (level > machine_simd_level()) continue;
    const PixelOps& ops = pixel_ops_for(level);
    // Widths 1..33 include counts shorter than a vector step and ones that leave a tail after
    // whole steps.
    for (size_t n = 1; n <= 33; ++n) {
      std::vector<int32_t> left(n), right(n), t(n);
      for (size_t i = 0; i < n; ++i) {
        left[i] = int32_t(rng() % 64) * 4;
        right[i] = std::min(left[i] + 4, 63 * 4);
        t[i] = int32_t(rng() % 256);
      }
      int u = int(rng() % 256);
      // One byte past a pixel boundary of the output, so nothing relies on alignment.
      std::vector<uint8_t> expected(n * 4 + 1), got(n * 4 + 1);
      ref.bilinear_row(expected.data() + 1, row0.data(), row1.data(), left.data(), right.data(), t.data(), u, n);
      ops.bilinear_row(got.data() + 1, row0.data(), row1.data(), left.data(), right.data(), t.data(), u, n);
      ASSERT_EQ(got, expected) << simd_level_name(level) << " width " << n;
    }
  }
}

TEST(EffectsDifferential, ReferenceBilinearIsTheFormula) {
  // c0 + ((t (c1 - c0)) >> 8) rounds toward minus infinity for falling values.
  const uint8_t row0[8] = {200, 0, 10, 255, 100, 255, 10, 0}, row1[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  const int32_t left = 0, right = 4, t = 1;
  uint8_t out[4];
  // With u = 0 the expected values come from row0 alone, at weight t = 1 toward the right pixel,
  // bytes 4..7.
  pixel_ops_for(SimdLevel::reference).bilinear_row(out, row0, row1, &left, &right, &t, 0, 1);
  EXPECT_EQ(out[0], 199);  // 200 + floor(-100 / 256)
  // 0 + ((1 * 255) >> 8) is 0, so a rising value stays put where falling ones drop by one. Byte 2
  // has equal ends and stays 10.
  EXPECT_EQ(out[1], 0);
  EXPECT_EQ(out[2], 10);
  EXPECT_EQ(out[3], 254);  // 255 + floor(-255 / 256)
}

}  // namespace
}  // namespace mv
