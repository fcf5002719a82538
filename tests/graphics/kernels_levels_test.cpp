// Every vector level gives exactly the bytes of the plain routines: exhaustively over each
// channel's inputs where that is affordable, on random rows of every short length otherwise,
// with unaligned rows and guard bytes around every written row.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "graphics/kernels/blend_kernels.h"
#include "graphics/kernels/kernel_select.h"
#include "graphics/kernels/pixel_ops.h"

namespace mv {

inline void PrintTo(SimdLevel level, std::ostream* os) { *os << simd_level_name(level); }

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

constexpr size_t kGuard = 64;
constexpr uint8_t kGuardByte = 0xA5;

// A row inside guard bytes, starting `offset` bytes after a 32-byte boundary.
class GuardedRow {
 public:
  GuardedRow(size_t bytes, size_t offset) : bytes_(bytes), storage_(bytes + 2 * kGuard + 64, kGuardByte) {
    uintptr_t base = reinterpret_cast<uintptr_t>(storage_.data()) + kGuard;
    start_ = size_t((base + 31) / 32 * 32 - reinterpret_cast<uintptr_t>(storage_.data())) + offset;
  }
  uint8_t* data() { return storage_.data() + start_; }
  const uint8_t* data() const { return storage_.data() + start_; }
  size_t size() const { return bytes_; }
  void assign(const uint8_t* bytes) {
    if (bytes_) std::memcpy(data(), bytes, bytes_);
  }
  bool guards_intact() const {
    for (size_t i = 0; i < start_; ++i)
      if (storage_[i] != kGuardByte) return false;
    for (size_t i = start_ + bytes_; i < storage_.size(); ++i)
      if (storage_[i] != kGuardByte) return false;
    return true;
  }
  bool operator==(const GuardedRow& o) const {
    return bytes_ == o.bytes_ && (bytes_ == 0 || std::memcmp(data(), o.data(), bytes_) == 0);
  }

 private:
  size_t bytes_;
  std::vector<uint8_t> storage_;
  size_t start_ = 0;
};

struct Level {
  const PixelOps* ops;
  const BlendKernelTables* blend;
};

Level level_tables(SimdLevel level) { return {&pixel_ops_for(level), &blend_kernels_for(level)}; }

// The buffers of one call: dst and aux are written (aux is the output of mix_into), aux is
// also the mask and the second input.
struct Buffers {
  uint8_t* dst;
  const uint8_t* src;
  uint8_t* aux;
  const int32_t* table;
};

struct Routine {
  std::string name;
  bool takes_opacity;
  // The routine's address in a level (equal addresses need no comparison).
  std::function<const void*(const Level&)> address;
  std::function<void(const Level&, const Buffers&, int, size_t)> call;
};

#define MV_OP(field, takes, ...)                                                         \
  Routine {                                                                              \
    #field, takes, [](const Level& l) { return reinterpret_cast<const void*>(l.ops->field); }, \
        [](const Level& l, const Buffers& b, int a, size_t n) {                          \
          (void)a;                                                                       \
          l.ops->field(__VA_ARGS__);                                                     \
        }                                                                                \
  }

std::vector<Routine> pixel_routines() {
  return {
      MV_OP(fill_pixel, false, b.dst, n, 0x80FF0102u),
      MV_OP(mix, true, b.dst, b.src, a, n),
      MV_OP(mix_aligned, true, b.dst, b.src, a, n),
      MV_OP(alpha_over, false, b.dst, b.src, n),
      MV_OP(alpha_over_aligned, false, b.dst, b.src, n),
      MV_OP(alpha_over_mix, true, b.dst, b.src, a, n),
      MV_OP(masked_mix, false, b.dst, b.src, b.aux, b.table, n),
      MV_OP(mix_into, true, b.aux, b.dst, b.src, a, n),
      MV_OP(add, false, b.dst, b.src, n),
      MV_OP(add_mix, true, b.dst, b.src, a, n),
      MV_OP(subtract, false, b.dst, b.src, n),
      MV_OP(multiply, false, b.dst, b.src, n),
      MV_OP(screen, false, b.dst, b.src, n),
      MV_OP(screen_mix, true, b.dst, b.src, a, n),
      MV_OP(lighten, false, b.dst, b.src, n),
      MV_OP(darken, false, b.dst, b.src, n),
      MV_OP(linear_burn, false, b.dst, b.src, n),
      MV_OP(linear_light, false, b.dst, b.src, n),
      MV_OP(alpha_union, false, b.dst, b.src, n),
      MV_OP(alpha_union_mix, true, b.dst, b.src, a, n),
      MV_OP(alpha_union_scaled, true, b.dst, b.src, a, n),
      MV_OP(alpha_union_scaled_mix, true, b.dst, b.src, 255 - a, a, n),
  };
}

enum class Family { plain, plain_masked, alpha, alpha_masked };
const char* const kFamilyNames[] = {"plain", "plain_masked", "alpha", "alpha_masked"};

Routine blend_routine(Family family, int index) {
  std::string name = std::string(kFamilyNames[int(family)]) + "[" + std::to_string(index) + "]";
  bool takes = index % 2 == 0;
  auto address = [family, index](const Level& l) -> const void* {
    switch (family) {
      case Family::plain: return reinterpret_cast<const void*>(l.blend->plain[index]);
      case Family::plain_masked: return reinterpret_cast<const void*>(l.blend->plain_masked[index]);
      case Family::alpha: return reinterpret_cast<const void*>(l.blend->alpha[index]);
      case Family::alpha_masked: return reinterpret_cast<const void*>(l.blend->alpha_masked[index]);
    }
    return nullptr;
  };
  auto call = [family, index](const Level& l, const Buffers& b, int a, size_t n) {
    switch (family) {
      case Family::plain: l.blend->plain[index](b.dst, b.src, a, n); break;
      case Family::plain_masked: l.blend->plain_masked[index](b.dst, b.src, b.aux, b.table, n); break;
      case Family::alpha: l.blend->alpha[index](b.dst, b.src, a, n); break;
      case Family::alpha_masked: l.blend->alpha_masked[index](b.dst, b.src, b.aux, b.table, n); break;
    }
  };
  return {name, takes, address, call};
}

std::vector<Routine> blend_routines(Family family) {
  std::vector<Routine> out;
  for (int i = 0; i < kBlendKernelCount; ++i) out.push_back(blend_routine(family, i));
  return out;
}

std::vector<Routine> all_routines() {
  std::vector<Routine> out = pixel_routines();
  for (Family f : {Family::plain, Family::plain_masked, Family::alpha, Family::alpha_masked}) {
    std::vector<Routine> more = blend_routines(f);
    out.insert(out.end(), more.begin(), more.end());
  }
  return out;
}

// Runs a routine at the reference level and at `level` on the same inputs and reports
// whether both wrote the same bytes and nothing outside their rows.
::testing::AssertionResult same_bytes(const Routine& r, const Level& ref, const Level& vec,
                                      const std::vector<uint8_t>& dst, const std::vector<uint8_t>& src,
                                      const std::vector<uint8_t>& aux, const int32_t* table, int a,
                                      size_t offset = 0) {
  size_t n = dst.size();
  GuardedRow d1(n, offset), d2(n, (offset + 1) % 4), s(n, (offset + 2) % 4), x1(n, (offset + 3) % 4),
      x2(n, offset);
  d1.assign(dst.data());
  d2.assign(dst.data());
  s.assign(src.data());
  x1.assign(aux.data());
  x2.assign(aux.data());
  r.call(ref, {d1.data(), s.data(), x1.data(), table}, a, n);
  r.call(vec, {d2.data(), s.data(), x2.data(), table}, a, n);
  if (!d1.guards_intact() || !x1.guards_intact()) return ::testing::AssertionFailure() << "reference wrote outside the row";
  if (!d2.guards_intact() || !x2.guards_intact()) return ::testing::AssertionFailure() << "vector form wrote outside the row";
  if (!(d1 == d2) || !(x1 == x2)) {
    size_t at = 0;
    while (at < n && d1.data()[at] == d2.data()[at] && x1.data()[at] == x2.data()[at]) ++at;
    ::testing::AssertionResult failure = ::testing::AssertionFailure();
    failure << "bytes differ at " << at;
    if (at < n)
      failure << ": d " << int(dst[at]) << " s " << int(src[at]) << " aux " << int(aux[at])
              << " pixel alpha " << int(src[at / 4 * 4 + 3]) << " -> ref " << int(d1.data()[at])
              << " / " << int(x1.data()[at]) << ", vector " << int(d2.data()[at]) << " / "
              << int(x2.data()[at]);
    return failure;
  }
  return ::testing::AssertionSuccess();
}

std::vector<uint8_t> random_bytes(std::mt19937& rng, size_t n) {
  std::vector<uint8_t> out(n);
  for (auto& b : out) b = uint8_t(rng());
  return out;
}

// Weights 1..256 by mask byte (w = n + 1), and a table with negative, small and oversize ones.
std::vector<int32_t> ramp_table() {
  std::vector<int32_t> t(256);
  for (int n = 0; n < 256; ++n) t[n] = n + 1;
  return t;
}
std::vector<int32_t> rough_table() {
  std::vector<int32_t> t(256);
  for (int n = 0; n < 256; ++n) t[n] = n * 3 - 300;
  t[7] = 1;
  t[8] = 2;
  t[9] = 0;
  return t;
}

class KernelLevels : public ::testing::TestWithParam<SimdLevel> {
 protected:
  void SetUp() override {
    if (int(GetParam()) > int(machine_simd_level()))
      GTEST_SKIP() << "processor lacks " << simd_level_name(GetParam());
    ref_ = level_tables(SimdLevel::reference);
    vec_ = level_tables(GetParam());
  }
  bool differs(const Routine& r) const { return r.address(ref_) != r.address(vec_); }
  // The routines with a vector form of their own, each once (several entries share one).
  std::vector<Routine> vector_forms(const std::vector<Routine>& routines) const {
    std::vector<Routine> out;
    std::vector<const void*> seen;
    for (const Routine& r : routines) {
      const void* at = r.address(vec_);
      if (!differs(r) || std::find(seen.begin(), seen.end(), at) != seen.end()) continue;
      seen.push_back(at);
      out.push_back(r);
    }
    return out;
  }

  Level ref_{}, vec_{};
};

// All (d, s) byte pairs in every byte of a pixel; every opacity.
TEST_P(KernelLevels, PerByteRoutinesMatchOnEveryPairAndOpacity) {
  std::vector<uint8_t> d(65536), s(65536);
  for (size_t k = 0; k < 65536; ++k) {
    d[k] = uint8_t(k);
    s[k] = uint8_t(k >> 8);
  }
  std::mt19937 rng(7);
  std::vector<uint8_t> aux = random_bytes(rng, d.size());
  std::vector<int32_t> table = ramp_table();
  std::vector<Routine> routines = pixel_routines();
  std::vector<Routine> plain = blend_routines(Family::plain);
  routines.insert(routines.end(), plain.begin(), plain.end());
  const int step = kSanitized ? 37 : 1;
  for (const Routine& r : vector_forms(routines)) {
    for (int a = 0; a <= (r.takes_opacity ? 256 : 0); a += step)
      ASSERT_TRUE(same_bytes(r, ref_, vec_, d, s, aux, table.data(), a)) << r.name << " opacity " << a;
  }
}

// Rows of pixels whose colour bytes cover every (d, s) pair, one row per source alpha (or per
// mask byte), alpha or mask held fixed across the row; destination alphas cycle through 0..255.
struct TripleRows {
  static constexpr size_t kPixels = 21846;  // 3 * 21846 >= 65536 pairs
  std::vector<uint8_t> d, s;
  TripleRows(int row_value, bool value_is_alpha, std::mt19937& rng) : d(kPixels * 4), s(kPixels * 4) {
    for (size_t i = 0; i < kPixels; ++i) {
      for (size_t c = 0; c < 3; ++c) {
        size_t pair = (3 * i + c) & 0xFFFF;
        d[i * 4 + c] = uint8_t(pair);
        s[i * 4 + c] = uint8_t(pair >> 8);
      }
      d[i * 4 + 3] = uint8_t(i);  // every destination alpha against every source alpha
      s[i * 4 + 3] = value_is_alpha ? uint8_t(row_value) : uint8_t(rng());
    }
  }
};

// Alpha kernels over every (d, s, source alpha), and the alpha-union routines over every
// (destination alpha, source alpha); the opacity changes from row to row.
TEST_P(KernelLevels, AlphaRoutinesMatchOnEverySourceAlpha) {
  std::vector<Routine> routines;
  for (const Routine& r : pixel_routines())
    if (r.name.rfind("alpha_over", 0) == 0 || r.name.rfind("alpha_union", 0) == 0) routines.push_back(r);
  std::vector<Routine> alpha = blend_routines(Family::alpha);
  routines.insert(routines.end(), alpha.begin(), alpha.end());
  // Each row takes the next opacity of a short cycle (other opacities: the random rows below).
  const int opacities[] = {1, 128, 255, 77, 200, 0, 254, 256};
  std::mt19937 rng(11);
  std::vector<uint8_t> aux(TripleRows::kPixels * 4);
  for (int sa = 0; sa < 256; sa += kSanitized ? 15 : 1) {
    TripleRows rows(sa, true, rng);
    for (const Routine& r : vector_forms(routines)) {
      int a = r.takes_opacity ? opacities[sa % 8] : 256;
      ASSERT_TRUE(same_bytes(r, ref_, vec_, rows.d, rows.s, aux, nullptr, a))
          << r.name << " source alpha " << sa << " opacity " << a;
    }
  }
}

// Mask kernels over every (d, s, weight 1..256) with random source alpha, and over every
// (d, s) at an eighth of the source alphas with random mask bytes through a table of awkward
// weights.
TEST_P(KernelLevels, MaskRoutinesMatchOnEveryWeight) {
  std::vector<Routine> routines;
  for (const Routine& r : pixel_routines())
    if (r.name == "masked_mix") routines.push_back(r);
  for (Family f : {Family::plain_masked, Family::alpha_masked}) {
    std::vector<Routine> more = blend_routines(f);
    routines.insert(routines.end(), more.begin(), more.end());
  }
  std::vector<int32_t> ramp = ramp_table(), rough = rough_table();
  std::mt19937 rng(13);
  for (int value = 0; value < 256; value += kSanitized ? 15 : 1) {
    TripleRows by_weight(value, false, rng);
    std::vector<uint8_t> mask(by_weight.d.size(), uint8_t(value));
    for (const Routine& r : vector_forms(routines))
      ASSERT_TRUE(same_bytes(r, ref_, vec_, by_weight.d, by_weight.s, mask, ramp.data(), 0))
          << r.name << " weight " << value + 1;
    if (value % 8 != 1) continue;
    TripleRows by_alpha(value, true, rng);
    std::vector<uint8_t> random_mask = random_bytes(rng, by_alpha.d.size());
    for (const Routine& r : vector_forms(routines))
      ASSERT_TRUE(same_bytes(r, ref_, vec_, by_alpha.d, by_alpha.s, random_mask, rough.data(), 0))
          << r.name << " source alpha " << value;
  }
}

// Every routine on random rows of 0..33 pixels, each buffer 0..3 bytes off alignment; the
// guards catch any write past the row.
TEST_P(KernelLevels, ShortUnalignedRowsMatchAndStayInside) {
  std::mt19937 rng(17);
  std::vector<int32_t> rough = rough_table();
  for (const Routine& r : all_routines()) {
    if (!differs(r)) continue;
    for (size_t pixels = 0; pixels <= 33; ++pixels)
      for (size_t offset = 0; offset < 4; ++offset) {
        size_t n = pixels * 4;
        std::vector<uint8_t> d = random_bytes(rng, n), s = random_bytes(rng, n), x = random_bytes(rng, n);
        int a = int(rng() % 257);
        ASSERT_TRUE(same_bytes(r, ref_, vec_, d, s, x, rough.data(), a, offset))
            << r.name << " pixels " << pixels << " offset " << offset;
      }
  }
}

// Large random rows: alpha bytes drawn from extremes and the middle, every routine.
TEST_P(KernelLevels, LongRandomRowsMatch) {
  std::mt19937 rng(19);
  std::vector<int32_t> rough = rough_table();
  const size_t n = 4 * 4099;
  for (int round = 0; round < 4; ++round) {
    std::vector<uint8_t> d = random_bytes(rng, n), s = random_bytes(rng, n), x = random_bytes(rng, n);
    for (size_t i = 3; i < n; i += 4) {
      static const uint8_t alphas[] = {0, 1, 2, 127, 128, 254, 255};
      if (rng() % 2) s[i] = alphas[rng() % 7];
      if (rng() % 2) d[i] = alphas[rng() % 7];
    }
    for (const Routine& r : all_routines()) {
      if (!differs(r)) continue;
      int a = int(rng() % 256);
      ASSERT_TRUE(same_bytes(r, ref_, vec_, d, s, x, rough.data(), a, size_t(round))) << r.name << " opacity " << a;
    }
  }
}

TEST_P(KernelLevels, HalfScaleMatchesOnEveryWidth) {
  std::mt19937 rng(23);
  for (size_t out_pixels = 0; out_pixels <= 33; ++out_pixels)
    for (size_t extra = 0; extra < 3; ++extra)
      for (size_t offset = 0; offset < 4; ++offset) {
        size_t width = out_pixels * 2 + extra;
        std::vector<uint8_t> src = random_bytes(rng, width * 8 + 8);
        GuardedRow s(src.size(), offset), o1(out_pixels * 4, (offset + 1) % 4), o2(out_pixels * 4, (offset + 2) % 4);
        s.assign(src.data());
        ref_.ops->half_scale(o1.data(), s.data(), width, out_pixels);
        vec_.ops->half_scale(o2.data(), s.data(), width, out_pixels);
        ASSERT_TRUE(o1.guards_intact() && o2.guards_intact()) << out_pixels;
        ASSERT_TRUE(o1 == o2) << "output pixels " << out_pixels << " width " << width;
      }
}

INSTANTIATE_TEST_SUITE_P(Simd, KernelLevels, ::testing::Values(SimdLevel::sse2, SimdLevel::avx2),
                         [](const ::testing::TestParamInfo<SimdLevel>& info) {
                           return std::string(simd_level_name(info.param));
                         });

}  // namespace
}  // namespace mv
