// Hand-worked values of the plain routines: they pin the arithmetic every level must match.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "graphics/kernels/blend_kernels.h"
#include "graphics/kernels/blend_tables.h"
#include "graphics/kernels/kernel_select.h"
#include "graphics/kernels/pixel_ops.h"
#include "host/engine.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/file_system.h"

namespace mv {
namespace {

using Pixel = std::array<uint8_t, 4>;

const BlendKernelTables& ref_kernels() { return blend_kernels_for(SimdLevel::reference); }
const PixelOps& ref_ops() { return pixel_ops_for(SimdLevel::reference); }

// Transition table whose entry for mask byte 0 is `w` (others 0).
std::array<int32_t, 256> table_with(int32_t w) {
  std::array<int32_t, 256> t{};
  t[0] = w;
  return t;
}

enum class Kind { plain, alpha, plain_masked, alpha_masked };

struct HandCase {
  Kind kind;
  BlendMode mode;
  int opacity;  // 256 = the full-opacity entry
  int weight;   // mask kinds only
  Pixel d, s, expect;
};

Pixel run_case(const HandCase& c) {
  Pixel d = c.d;
  int index = blend_kernel_index(int(c.mode), c.opacity);
  const uint8_t mask[4] = {0, 0, 0, 0};
  auto table = table_with(c.weight);
  switch (c.kind) {
    case Kind::plain: ref_kernels().plain[index](d.data(), c.s.data(), c.opacity, 4); break;
    case Kind::alpha: ref_kernels().alpha[index](d.data(), c.s.data(), c.opacity, 4); break;
    case Kind::plain_masked:
      ref_kernels().plain_masked[index](d.data(), c.s.data(), mask, table.data(), 4);
      break;
    case Kind::alpha_masked:
      ref_kernels().alpha_masked[index](d.data(), c.s.data(), mask, table.data(), 4);
      break;
  }
  return d;
}

std::string describe(const HandCase& c) {
  return "kind " + std::to_string(int(c.kind)) + " mode " + std::to_string(int(c.mode)) +
         " opacity " + std::to_string(c.opacity) + " weight " + std::to_string(c.weight);
}

// Pairs (d, s): (0, 255), (100, 50), (200, 128), (255, 10) in bytes 0-3.
constexpr Pixel kD = {0, 100, 200, 255};
constexpr Pixel kS = {255, 50, 128, 10};
// Colour pairs (100, 50), (200, 128), (255, 10); destination alpha 77, source alpha 127.
constexpr Pixel kAD = {100, 200, 255, 77};
constexpr Pixel kAS = {50, 128, 10, 127};

const HandCase kHandCases[] = {
    // Plain, full opacity: f(d, s) on every byte.
    {Kind::plain, BlendMode::normal, 256, 0, kD, kS, {255, 50, 128, 10}},
    {Kind::plain, BlendMode::add, 256, 0, kD, kS, {255, 150, 255, 255}},
    {Kind::plain, BlendMode::subtract, 256, 0, kD, kS, {255, 0, 0, 0}},
    {Kind::plain, BlendMode::multiply, 256, 0, kD, kS, {0, 19, 100, 10}},
    {Kind::plain, BlendMode::divide, 256, 0, kD, kS, {255, 127, 163, 10}},
    {Kind::plain, BlendMode::screen, 256, 0, kD, kS, {255, 131, 228, 255}},
    {Kind::plain, BlendMode::lighten, 256, 0, kD, kS, {255, 100, 200, 255}},
    {Kind::plain, BlendMode::darken, 256, 0, kD, kS, {0, 50, 128, 10}},
    {Kind::plain, BlendMode::difference, 256, 0, kD, kS, {255, 50, 72, 245}},
    {Kind::plain, BlendMode::exclusion, 256, 0, kD, kS, {255, 112, 128, 245}},
    {Kind::plain, BlendMode::overlay, 256, 0, kD, kS, {0, 39, 199, 253}},
    {Kind::plain, BlendMode::color_dodge, 256, 0, kD, kS, {0, 124, 255, 255}},
    {Kind::plain, BlendMode::color_burn, 256, 0, kD, kS, {0, 0, 146, 255}},
    {Kind::plain, BlendMode::linear_burn, 256, 0, kD, kS, {0, 0, 73, 10}},
    {Kind::plain, BlendMode::hard_light, 256, 0, kD, kS, {253, 39, 200, 20}},
    {Kind::plain, BlendMode::soft_light, 256, 0, kD, kS, {15, 61, 200, 196}},
    {Kind::plain, BlendMode::vivid_light, 256, 0, kD, kS, {255, 0, 200, 255}},
    {Kind::plain, BlendMode::linear_light, 256, 0, kD, kS, {254, 0, 200, 19}},
    {Kind::plain, BlendMode::pin_light, 256, 0, kD, kS, {255, 100, 200, 20}},
    // Edge values: divide by a black destination, subtract below, dodge with a white source.
    {Kind::plain, BlendMode::divide, 256, 0, {0, 0, 7, 0}, {0, 1, 0, 255}, {0, 255, 0, 255}},
    {Kind::plain, BlendMode::color_dodge, 256, 0, {0, 1, 200, 255}, {255, 255, 255, 255}, {0, 255, 255, 255}},
    // Plain, opacity: floor of the weighted step, truncation for multiply and difference.
    {Kind::plain, BlendMode::normal, 128, 0, kD, kS, {127, 75, 164, 132}},
    {Kind::plain, BlendMode::add, 128, 0, kD, kS, {127, 125, 227, 255}},
    {Kind::plain, BlendMode::multiply, 128, 0, kD, kS, {0, 60, 150, 133}},
    {Kind::plain, BlendMode::darken, 128, 0, kD, kS, {0, 75, 164, 132}},
    {Kind::plain, BlendMode::difference, 100, 0, kD, kS, {99, 81, 150, 252}},
    {Kind::plain, BlendMode::screen, 128, 0, {100, 0, 0, 0}, {50, 0, 0, 0}, {115, 0, 0, 0}},
    // Alpha, full opacity: step (sA + 1) diff >> 8; the alpha byte is kept.
    {Kind::alpha, BlendMode::normal, 256, 0, kAD, kAS, {75, 164, 132, 77}},
    {Kind::alpha, BlendMode::add, 256, 0, kAD, kAS, {125, 227, 255, 77}},
    {Kind::alpha, BlendMode::multiply, 256, 0, kAD, kAS, {60, 150, 133, 77}},
    {Kind::alpha, BlendMode::difference, 256, 0, kAD, kAS, {75, 136, 250, 77}},
    // Source alpha 0 still moves a byte by the rounding of diff >> 8.
    {Kind::alpha, BlendMode::subtract, 256, 0, {10, 20, 30, 40}, {200, 0, 30, 0}, {10, 19, 29, 40}},
    // Alpha, opacity 128.
    {Kind::alpha, BlendMode::normal, 128, 0, kAD, kAS, {87, 182, 194, 77}},
    {Kind::alpha, BlendMode::add, 128, 0, kAD, kAS, {112, 213, 255, 77}},
    {Kind::alpha, BlendMode::darken, 128, 0, kAD, kAS, {87, 182, 193, 77}},
    // Plain with mask, weight 128; weight 1 leaves the pixel.
    {Kind::plain_masked, BlendMode::normal, 256, 128, kAD, kAS, {75, 164, 133, 77}},
    {Kind::plain_masked, BlendMode::add, 128, 128, kAD, kAS, {125, 227, 255, 77}},
    {Kind::plain_masked, BlendMode::add, 256, 1, kAD, kAS, kAD},
    {Kind::plain_masked, BlendMode::normal, 256, -40, kAD, kAS, kAD},
    // Alpha with mask, weight 128, source alpha 127.
    {Kind::alpha_masked, BlendMode::normal, 256, 128, kAD, kAS, {88, 183, 195, 77}},
    {Kind::alpha_masked, BlendMode::add, 256, 128, kAD, kAS, {112, 213, 255, 77}},
    {Kind::alpha_masked, BlendMode::normal, 128, 128, kAD, kAS, {88, 183, 195, 77}},
    {Kind::alpha_masked, BlendMode::add, 128, 128, kAD, kAS, {112, 213, 255, 77}},
    {Kind::alpha_masked, BlendMode::multiply, 128, 128, kAD, kAS, {80, 175, 194, 77}},
    {Kind::alpha_masked, BlendMode::soft_light, 256, 0, kAD, kAS, kAD},
};

TEST(PixelKernelReference, HandWorkedBlendValues) {
  for (const HandCase& c : kHandCases) EXPECT_EQ(run_case(c), c.expect) << describe(c);
}

TEST(PixelKernelReference, HandWorkedBasicRoutines) {
  Pixel d = {100, 100, 100, 128};
  const Pixel s = {200, 0, 50, 128};
  ref_ops().alpha_union(d.data(), s.data(), 4);
  EXPECT_EQ(d, (Pixel{166, 33, 66, 192}));

  const uint8_t block[16] = {10, 20, 30, 40, 11, 21, 31, 41, 12, 22, 32, 42, 13, 23, 33, 43};
  Pixel half{};
  ref_ops().half_scale(half.data(), block, 2, 1);
  EXPECT_EQ(half, (Pixel{11, 21, 31, 41}));

  Pixel m = {100, 0, 255, 255};
  const Pixel ms = {50, 0, 255, 0};
  ref_ops().screen_mix(m.data(), ms.data(), 128, 4);
  EXPECT_EQ(m, (Pixel{115, 0, 255, 255}));

  Pixel out{};
  const Pixel first = {0, 100, 200, 255}, second = {255, 50, 128, 10};
  ref_ops().mix_into(out.data(), first.data(), second.data(), 128, 4);
  EXPECT_EQ(out, (Pixel{127, 75, 164, 132}));

  // fill_pixel writes whole words only.
  uint8_t words[7] = {9, 9, 9, 9, 9, 9, 9};
  ref_ops().fill_pixel(words, 7, 0x04030201u);
  EXPECT_EQ(std::vector<uint8_t>(words, words + 7), (std::vector<uint8_t>{1, 2, 3, 4, 9, 9, 9}));
}

// With opacity the union quotient can overshoot the source by a step; the colour must stop at
// the end of the byte range instead of wrapping to the other end.
TEST(PixelKernelReference, AlphaUnionMixHoldsTheColourInRange) {
  Pixel d = {255, 0, 255, 3};
  const Pixel s = {0, 255, 0, 255};
  ref_ops().alpha_union_mix(d.data(), s.data(), 198, 4);
  EXPECT_EQ(d[0], 0);
  EXPECT_EQ(d[1], 255);
  // Any scale, however large, keeps the scaled alpha inside the tables.
  Pixel e = {1, 2, 3, 255};
  ref_ops().alpha_union_scaled(e.data(), s.data(), 100000, 4);
  EXPECT_EQ(e[3], 255);
  ref_ops().alpha_union_scaled_mix(e.data(), s.data(), -5, 100, 4);  // dA scaled to 0
  EXPECT_EQ(e[3], 99);
}

// Every mode's table stays inside 0..255 and matches the formula it was built from.
TEST(PixelKernelReference, ModeTablesHoldTheFormula) {
  const BlendLookupTables& t = blend_lookup_tables();
  for (int m = 0; m < kBlendModeCount; ++m)
    for (int s = 0; s < 256; s += 17)
      for (int d = 0; d < 256; d += 5)
        ASSERT_EQ(t.mode[m][s * 256 + d], blend_mode_value(BlendMode(m), d, s)) << m;
  EXPECT_EQ(t.quotient[0][200], 0);
  EXPECT_EQ(t.quotient[192][128], 170);
  EXPECT_EQ(t.quotient[1][255], 65280);
}

TEST(PixelKernelSelection, ForcedLevelIsCappedAtTheMachine) {
  SimdLevel machine = machine_simd_level();
  EXPECT_EQ(choose_simd_level(nullptr), machine);
  EXPECT_EQ(choose_simd_level("bogus"), machine);
  EXPECT_EQ(choose_simd_level("reference"), SimdLevel::reference);
  EXPECT_EQ(choose_simd_level("avx2"), machine);
  EXPECT_LE(int(choose_simd_level("sse2")), int(SimdLevel::sse2));
  PixelKernels k = pixel_kernels_for(SimdLevel::reference);
  EXPECT_EQ(k.ops, &ref_ops());
  EXPECT_EQ(k.blend, &ref_kernels());
}

TEST(PixelKernelSelection, EngineCarriesTheStartupChoice) {
  VirtualClock clock;
  HeadlessDialogs dialogs(false);
  MemoryFileSystem fs;
  Engine engine({&clock, &dialogs, &fs});
  PixelKernels chosen = startup_pixel_kernels();
  EXPECT_EQ(engine.pixel_kernels->ops, chosen.ops);
  EXPECT_EQ(engine.pixel_kernels->blend, chosen.blend);
  EXPECT_EQ(engine.pixel_kernels->level, choose_simd_level(std::getenv("MV_SIMD")));
}

}  // namespace
}  // namespace mv
