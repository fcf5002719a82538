// The window outline of a 1280 x 720 picture (an ellipse on black: one run per row) against one
// plain read of the same pixels: the outline should cost at most three reads.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "graphics/display_object.h"
#include "host/window_shape.h"

namespace {

constexpr int32_t kWidth = 1280, kHeight = 720;

mv::DisplayObject& ellipse() {
  static mv::DisplayObject image;
  if (!image.pixels) {
    mv::allocate_pixels(image, kWidth, kHeight);
    for (int32_t y = 0; y < kHeight; ++y)
      for (int32_t x = 0; x < kWidth; ++x) {
        const double dx = (x - kWidth / 2.0) / (kWidth / 2.0), dy = (y - kHeight / 2.0) / (kHeight / 2.0);
        const uint32_t v = dx * dx + dy * dy <= 1.0 ? 0xFF336699u : 0xFF000000u;
        std::memcpy(image.pixel_at(x, y), &v, 4);
      }
  }
  return image;
}

void BM_WindowShape(benchmark::State& state) {
  const mv::DisplayObject& image = ellipse();
  std::vector<mv::ShapeRect> rects;
  for (auto _ : state) {
    mv::build_window_shape(image, rects);
    benchmark::DoNotOptimize(rects.data());
  }
  state.counters["rects"] = double(rects.size());
}
BENCHMARK(BM_WindowShape)->Unit(benchmark::kMillisecond);

// The yardstick: every pixel read once, as a bottom-up row walk.
void BM_PlainPixelRead(benchmark::State& state) {
  const mv::DisplayObject& image = ellipse();
  for (auto _ : state) {
    uint32_t sum = 0;
    for (int32_t y = 0; y < kHeight; ++y) {
      const uint8_t* row = image.pixels.get() + size_t(kHeight - 1 - y) * image.stride();
      for (int32_t x = 0; x < kWidth; ++x) {
        uint32_t v;
        std::memcpy(&v, row + size_t(x) * 4, 4);
        sum += v & 0x00FFFFFFu;
      }
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_PlainPixelRead)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
