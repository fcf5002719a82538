// The effect and resampling routines on a 1280 x 720 picture: scaling to 1920 x 1080 (nearest,
// bilinear at every level, bicubic), box reduction by 2, rotation by 30 degrees, blur with
// radius 8 and 64, and a textbook running-sum box blur with a fixed divisor for scale.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "graphics/display_object.h"
#include "graphics/image_operations.h"
#include "graphics/kernels/kernel_select.h"
#include "graphics/kernels/pixel_ops.h"

namespace {

using namespace mv;

constexpr int kWidth = 1280, kHeight = 720, kOutWidth = 1920, kOutHeight = 1080;

// Built once on first use and never freed. All four channels, alpha included, hold random bytes
// from the fixed seed 3, so every run sees the same picture.
DisplayObject& picture() {
  static DisplayObject* p = [] {
    auto* o = new DisplayObject();
    allocate_pixels(*o, kWidth, kHeight);
    std::mt19937 rng(3);
    for (size_t i = 0; i < size_t(kWidth) * kHeight * 4; ++i) o->pixels[i] = uint8_t(rng());
    return o;
  }();
  return *p;
}

PixelImage image(int w, int h) {
  PixelImage out;
  out.width = w;
  out.height = h;
  out.pixels = new_pixel_buffer(w, h);
  return out;
}

// A request covering the whole source with inclusive corners (x2 = 1279, y2 = 719); every other
// field keeps its default.
ImageEffectRequest whole() {
  ImageEffectRequest r;
  r.x2 = kWidth - 1;
  r.y2 = kHeight - 1;
  return r;
}

bool level_available(benchmark::State& state, SimdLevel level) {
  // Relies on the SimdLevel values being ordered. Any level above what the machine reports is
  // skipped with an error rather than run.
  if (level <= machine_simd_level()) return true;
  state.SkipWithError("level not available");
  return false;
}

void BM_ScaleNearest(benchmark::State& state) {
  PixelImage out = image(kOutWidth, kOutHeight);
  ImageEffectRequest r = whole();
  for (auto _ : state) scale_nearest(picture(), r, out);
}
BENCHMARK(BM_ScaleNearest)->Unit(benchmark::kMillisecond);

void BM_ScaleBilinear(benchmark::State& state) {
  // The arguments 0, 1 and 2 are cast directly to SimdLevel values.
  SimdLevel level = SimdLevel(state.range(0));
  if (!level_available(state, level)) return;
  state.SetLabel(simd_level_name(level));
  PixelImage out = image(kOutWidth, kOutHeight);
  ImageEffectRequest r = whole();
  for (auto _ : state) scale_bilinear(pixel_ops_for(level), picture(), r, out);
}
BENCHMARK(BM_ScaleBilinear)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_ScaleBicubic(benchmark::State& state) {
  PixelImage out = image(kOutWidth, kOutHeight);
  ImageEffectRequest r = whole();
  for (auto _ : state) scale_bicubic(picture(), r, out);
}
BENCHMARK(BM_ScaleBicubic)->Unit(benchmark::kMillisecond);

void BM_ReduceBoxByTwo(benchmark::State& state) {
  SimdLevel level = SimdLevel(state.range(0));
  if (!level_available(state, level)) return;
  state.SetLabel(simd_level_name(level));
  // Box reduction by two: 1280 x 720 becomes 640 x 360.
  PixelImage out = image(kWidth / 2, kHeight / 2);
  ImageEffectRequest r = whole();
  for (auto _ : state) reduce_box(pixel_ops_for(level), picture(), r, out);
}
BENCHMARK(BM_ReduceBoxByTwo)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_Rotate30(benchmark::State& state) {
  PixelImage out = image(kWidth, kHeight);
  // Zeroed once, so any output pixel the rotation never writes stays zero in every iteration.
  std::memset(out.pixels.get(), 0, size_t(kWidth) * kHeight * 4);
  for (auto _ : state) rotate_image(picture(), 30, out);
}
BENCHMARK(BM_Rotate30)->Unit(benchmark::kMillisecond);

void BM_Blur(benchmark::State& state) {
  PixelImage out = image(kWidth, kHeight);
  DisplayObject& p = picture();
  for (auto _ : state) blur_image(p.pixels.get(), p.stride(), out.pixels.get(), kWidth, kHeight, int32_t(state.range(0)));
}
BENCHMARK(BM_Blur)->Arg(8)->Arg(64)->Unit(benchmark::kMillisecond);

// A plain separable running-sum box blur that divides by the full window everywhere.
void textbook_box_blur(const uint8_t* src, uint8_t* tmp, uint8_t* out, int w, int h, int e) {
  // Window width for radius e; e = 8 gives 17. The largest sum is 255 * 17, which fits easily in
  // int.
  const int n = 2 * e + 1;
  // First pass: each row and channel is blurred horizontally into tmp. Rows are assumed to be
  // packed at w * 4 bytes.
  for (int y = 0; y < h; ++y) {
    const uint8_t* s = src + size_t(y) * w * 4;
    uint8_t* t = tmp + size_t(y) * w * 4;
    for (int k = 0; k < 4; ++k) {
      int sum = 0;
      // Pixels outside the row are clamped to the edge pixel. At x = 0 with e = 8, pixel 0 is
      // counted 9 times.
      for (int x = -e; x <= e; ++x) sum += s[std::clamp(x, 0, w - 1) * 4 + k];
      for (int x = 0; x < w; ++x) {
        t[x * 4 + k] = uint8_t(sum / n);
        // Slides the window from [x-e, x+e] to [x+1-e, x+1+e]: pixel x+e+1 enters and pixel x-e
        // leaves, each clamped to the row.
        sum += s[std::min(x + e + 1, w - 1) * 4 + k] - s[std::max(x - e, 0) * 4 + k];
      }
    }
  }
  // Second pass: the same running sum down each column of tmp into out, reading across rows at a
  // stride of w * 4 bytes.
  for (int x = 0; x < w; ++x)
    for (int k = 0; k < 4; ++k) {
      int sum = 0;
      for (int y = -e; y <= e; ++y) sum += tmp[(size_t(std::clamp(y, 0, h - 1)) * w + x) * 4 + k];
      for (int y = 0; y < h; ++y) {
        out[(size_t(y) * w + x) * 4 + k] = uint8_t(sum / n);
        sum += tmp[(size_t(std::min(y + e + 1, h - 1)) * w + x) * 4 + k] - tmp[(size_t(std::max(y - e, 0)) * w + x) * 4 + k];
      }
    }
}

void BM_TextbookBoxBlur8(benchmark::State& state) {
  // Allocated once, outside the timed loop.
  std::vector<uint8_t> tmp(size_t(kWidth) * kHeight * 4), out(tmp.size());
  for (auto _ : state) textbook_box_blur(picture().pixels.get(), tmp.data(), out.data(), kWidth, kHeight, 8);
}
BENCHMARK(BM_TextbookBoxBlur8)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
