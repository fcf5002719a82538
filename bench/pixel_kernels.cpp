// Pixel routines and blend kernels at every instruction-set level on one 1280 x 720 frame,
// one call per row, in GB/s of destination bytes; memcpy and pixman's OVER for scale.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "graphics/kernels/blend_kernels.h"
#include "graphics/kernels/kernel_select.h"
#include "graphics/kernels/pixel_ops.h"

#ifdef MV_HAVE_PIXMAN
#include <pixman.h>
#endif

namespace {

using namespace mv;

// Four bytes per pixel: kRow is 1280 × 4 = 5,120 bytes and kFrame is 5,120 × 720 = 3,686,400
// bytes.
constexpr size_t kWidth = 1280, kHeight = 720, kRow = kWidth * 4, kFrame = kRow * kHeight;

// Holds the one shared test frame: four byte buffers, each 64 bytes longer than a frame, plus a
// 256-entry table for the masked routines. run_rows only addresses the first kFrame bytes of dst,
// src and mask.
struct Frame {
  std::vector<uint8_t> dst, src, mask, out;
  // table[n] is n + 1, so mask byte 0 maps to 1 and mask byte 255 maps to 256.
  std::vector<int32_t> table;
  Frame() : dst(kFrame + 64), src(kFrame + 64), mask(kFrame + 64), out(kFrame + 64), table(256) {
    // A fixed seed, so every run and every routine sees the same pseudo-random bytes.
    std::mt19937 rng(5);
    for (auto* buf : {&dst, &src, &mask, &out})
      for (auto& b : *buf) b = uint8_t(rng());
    for (int n = 0; n < 256; ++n) table[n] = n + 1;
  }
};

// The function-local static builds the frame on first use. Registration calls it too, to take the
// table pointer, so the frame exists before any benchmark runs.
Frame& frame() {
  static Frame f;
  return f;
}

// Runs `row(dst, src, mask, bytes)` over every row of the frame.
template <class RowFn>
void run_rows(benchmark::State& state, RowFn row, int64_t bytes_per_frame = int64_t(kFrame)) {
  // Routines write into dst in place, so each iteration works on what the previous one left there,
  // not on fresh random bytes.
  Frame& f = frame();
  for (auto _ : state) {
    // Row y starts at y × 5,120 in all three buffers, and each call gets n = 5,120 bytes, one full
    // row.
    for (size_t y = 0; y < kHeight; ++y) row(f.dst.data() + y * kRow, f.src.data() + y * kRow, f.mask.data() + y * kRow, kRow);
    // Makes the compiler treat the writes to dst as observable, so the timed work is not removed.
    benchmark::ClobberMemory();
  }
  // By default each iteration counts 3,686,400 destination bytes, which turns time per iteration
  // into GB/s.
  state.SetBytesProcessed(int64_t(state.iterations()) * bytes_per_frame);
}

void register_pixel_ops(SimdLevel level) {
  // Each lambda below captures this pointer by value, not the PixelOps object itself.
  const PixelOps* o = &pixel_ops_for(level);
  std::string p = std::string("ops/") + simd_level_name(level) + "/";
  // 160 is the opacity passed to every routine that takes one.
  const int a = 160;
  const int32_t* table = frame().table.data();
  // The registered lambda keeps fn and the byte count by value, so it can run after this function
  // has returned.
  auto reg = [&](const char* name, auto fn, int64_t bytes_per_frame = int64_t(kFrame)) {
    benchmark::RegisterBenchmark((p + name).c_str(),
                                 [fn, bytes_per_frame](benchmark::State& s) { run_rows(s, fn, bytes_per_frame); });
  };
  reg("fill_zero", [o](uint8_t* d, const uint8_t*, const uint8_t*, size_t n) { o->fill_zero(d, n); });
  reg("fill_byte", [o](uint8_t* d, const uint8_t*, const uint8_t*, size_t n) { o->fill_byte(d, n, 7); });
  reg("fill_pixel", [o](uint8_t* d, const uint8_t*, const uint8_t*, size_t n) { o->fill_pixel(d, n, 0xFF102030u); });
  reg("copy", [o](uint8_t* d, const uint8_t* s, const uint8_t*, size_t n) { o->copy(d, s, n); });
  reg("mix", [o](uint8_t* d, const uint8_t* s, const uint8_t*, size_t n) { o->mix(d, s, a, n); });
  reg("mix_aligned", [o](uint8_t* d, const uint8_t* s, const uint8_t*, size_t n) { o->mix_aligned(d, s, a, n); });
  reg("alpha_over", [o](uint8_t* d, const uint8_t* s, const uint8_t*, size_t n) { o->alpha_over(d, s, n); });
  reg("alpha_over_aligned", [o](uint8_t* d, const uint8_t* s, const uint8_t*, size_t n) { o->alpha_over_aligned(d, s, n); });
  reg("alpha_over_mix", [o](uint8_t* d, const uint8_t* s, const uint8_t*, size_t n) { o->alpha_over_mix(d, s, a, n); });
  reg("masked_mix", [o, table](uint8_t* d, const uint8_t* s, const uint8_t* m, size_t n) { o->masked_mix(d, s, m, table, n); });
  reg("mix_into", [o](uint8_t* d, const uint8_t* s, const uint8_t* m, size_t n) { o->mix_into(d, s, m, a, n); });
  reg("add", [o](uint8_t* d, const uint8_t* s, const uint8_t*, size_t n) { o->add(d, s, n); });
  reg("add_mix", [o](uint8_t* d, const uint8_t* s, const uint8_t*, size_t n) { o->add_mix(d, s, a, n); });
  reg("subtract", [o](uint8_t* d, const uint8_t* s, const uint8_t*, size_t n) { o->subtract(d, s, n); });
  reg("multiply", [o](uint8_t* d, const uint8_t* s, const uint8_t*, size_t n) { o->multiply(d, s, n); });
  reg("screen", [o](uint8_t* d, const uint8_t* s, const uint8_t*, size_t n) { o->screen(d, s, n); });
  reg("screen_mix", [o](uint8_t* d, const uint8_t* s, const uint8_t*, size_t n) { o->screen_mix(d, s, a, n); });
  reg("lighten", [o](uint8_t* d, const uint8_t* s, const uint8_t*, size_t n) { o->lighten(d, s, n); });
  reg("darken", [o](uint8_t* d, const uint8_t* s, const uint8_t*, size_t n) { o->darken(d, s, n); });
  reg("linear_burn", [o](uint8_t* d, const uint8_t* s, const uint8_t*, size_t n) { o->linear_burn(d, s, n); });
  reg("linear_light", [o](uint8_t* d, const uint8_t* s, const uint8_t*, size_t n) { o->linear_light(d, s, n); });
  // Half-size: each call reads two source rows and writes half a row (all rows but the last).
  reg("half_scale", [o](uint8_t* d, const uint8_t* s, const uint8_t*, size_t n) {
    // For y = 719, s + n is already the end of the frame, so adding another row passes it and the
    // call is skipped. That leaves 719 calls of 640 output pixels (2,560 bytes) each, 1,840,640
    // bytes per frame.
    if (s + n + kRow <= frame().src.data() + kFrame) o->half_scale(d, s, kWidth, kWidth / 2);
  }, int64_t(kHeight - 1) * int64_t(kRow / 2));
  reg("alpha_union", [o](uint8_t* d, const uint8_t* s, const uint8_t*, size_t n) { o->alpha_union(d, s, n); });
  reg("alpha_union_mix", [o](uint8_t* d, const uint8_t* s, const uint8_t*, size_t n) { o->alpha_union_mix(d, s, a, n); });
  reg("alpha_union_scaled", [o](uint8_t* d, const uint8_t* s, const uint8_t*, size_t n) { o->alpha_union_scaled(d, s, a, n); });
  reg("alpha_union_scaled_mix", [o](uint8_t* d, const uint8_t* s, const uint8_t*, size_t n) {
    // Takes two values, 160 and 200, where the other routines take one.
    o->alpha_union_scaled_mix(d, s, a, 200, n);
  });
}

// One name per blend mode, in the order the kernel tables are indexed.
const char* const kModeNames[kBlendModeCount] = {
    "normal", "add", "subtract", "multiply", "divide", "screen", "lighten", "darken", "difference", "exclusion",
    "overlay", "color_dodge", "color_burn", "linear_burn", "hard_light", "soft_light", "vivid_light",
    "linear_light", "pin_light"};

// Each table holds two entries per mode: index mode × 2 is the mix variant run at opacity 160, and
// mode × 2 + 1 is the full variant at 256. For multiply (mode 3), that is entries 6 and 7.
void register_blend_kernels(SimdLevel level) {
  const BlendKernelTables& t = blend_kernels_for(level);
  const int32_t* table = frame().table.data();
  for (int mode = 0; mode < kBlendModeCount; ++mode) {
    std::string p = std::string("blend/") + simd_level_name(level) + "/" + kModeNames[mode] + "/";
    for (int full = 0; full < 2; ++full) {
      int i = mode * 2 + full;
      int a = full ? 256 : 160;
      std::string suffix = full ? "full" : "mix";
      BlendKernel plain = t.plain[i], alpha = t.alpha[i];
      MaskBlendKernel plain_masked = t.plain_masked[i], alpha_masked = t.alpha_masked[i];
      // The inner lambda captures plain and a by reference. They refer to the copies held by the
      // registered benchmark, which live for the whole run_rows call.
      benchmark::RegisterBenchmark((p + "plain_" + suffix).c_str(), [plain, a](benchmark::State& s) {
        run_rows(s, [&](uint8_t* d, const uint8_t* src, const uint8_t*, size_t n) { plain(d, src, a, n); });
      });
      benchmark::RegisterBenchmark((p + "alpha_" + suffix).c_str(), [alpha, a](benchmark::State& s) {
        run_rows(s, [&](uint8_t* d, const uint8_t* src, const uint8_t*, size_t n) { alpha(d, src, a, n); });
      });
      // Only the even entry, plain_masked[mode × 2], is measured, and its name has no suffix.
      if (!full)  // one plain-with-mask routine serves both opacities
        benchmark::RegisterBenchmark((p + "plain_masked").c_str(), [plain_masked, table](benchmark::State& s) {
          run_rows(s, [&](uint8_t* d, const uint8_t* src, const uint8_t* m, size_t n) { plain_masked(d, src, m, table, n); });
        });
      benchmark::RegisterBenchmark((p + "alpha_masked_" + suffix).c_str(), [alpha_masked, table](benchmark::State& s) {
        run_rows(s, [&](uint8_t* d, const uint8_t* src, const uint8_t* m, size_t n) { alpha_masked(d, src, m, table, n); });
      });
    }
  }
}

// The baseline uses the same row-by-row pattern and byte count as the kernels.
void BM_memcpy(benchmark::State& state) {
  run_rows(state, [](uint8_t* d, const uint8_t* s, const uint8_t*, size_t n) { std::memcpy(d, s, n); });
}

#ifdef MV_HAVE_PIXMAN
// pixman OVER of a8r8g8b8 onto a8r8g8b8 over the whole frame (random alpha).
void BM_pixman_over(benchmark::State& state) {
  Frame& f = frame();
  // The images wrap the frame's own src and dst buffers with a stride of kRow. OVER therefore
  // writes into f.dst, and other benchmarks see that result.
  pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, int(kWidth), int(kHeight),
                                                 reinterpret_cast<uint32_t*>(f.src.data()), int(kRow));
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, int(kWidth), int(kHeight),
                                                 reinterpret_cast<uint32_t*>(f.dst.data()), int(kRow));
  for (auto _ : state) {
    // One composite call covers the whole frame, unlike the per-row calls of run_rows.
    pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, dst, 0, 0, 0, 0, 0, 0, int(kWidth), int(kHeight));
    benchmark::ClobberMemory();
  }
  pixman_image_unref(src);
  pixman_image_unref(dst);
  // Counts the same 3,686,400 destination bytes as the kernels, so the rates can be compared
  // directly.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFrame));
}
#endif

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RegisterBenchmark("memcpy", BM_memcpy);
#ifdef MV_HAVE_PIXMAN
  benchmark::RegisterBenchmark("pixman_over", BM_pixman_over);
#endif
  // A level is skipped when its integer value is above the machine's. This relies on the enum
  // values rising from reference to sse2 to avx2.
  for (SimdLevel level : {SimdLevel::reference, SimdLevel::sse2, SimdLevel::avx2}) {
    if (int(level) > int(machine_simd_level())) continue;
    register_pixel_ops(level);
    register_blend_kernels(level);
  }
  // Runs everything registered above, filtered by the command-line flags that Initialize parsed.
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
