// Effects on a 33 x 21 picture with an alpha gradient, compared byte for byte (all four bytes)
// with pictures kept in tests/graphics/golden/, at every processor level the machine has.
// MV_UPDATE_GOLDEN=1 writes the pictures anew instead of comparing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "display_fixture.h"
#include "golden_files.h"
#include "graphics/kernels/kernel_select.h"

namespace mv::test {
namespace {

class EffectsGolden : public DisplayFixture {
 protected:
  // Colour ramps across, stripes down, alpha falling from left to right.
  void picture() {
    DisplayObject* o = object("W0/pic");
    if (!o) o = create_image_object(engine, "W0/pic", 1);
    ASSERT_TRUE(allocate_pixels(*o, 33, 21));
    for (int y = 0; y < 21; ++y)
      for (int x = 0; x < 33; ++x) {
        uint8_t* p = o->pixel_at(x, y);
        p[0] = uint8_t(x * 7 + y * 3);
        p[1] = uint8_t((y / 3) % 2 ? 220 : 40);
        p[2] = uint8_t(255 - x * 5);
        p[3] = uint8_t(255 - x * 7);
      }
    o->has_alpha = 1;
  }

  void check(const std::string& name, const std::vector<Arg>& args, const std::string& result = "pic") {
    picture();
    engine.display->glass_random = 20260;
    std::vector<Arg> all = args;
    all.insert(all.begin(), text(0, "pic"));
    run(kEffect, all);
    ASSERT_FALSE(any_error()) << name;
    const DisplayObject& got = *object("W0/" + result);
    std::vector<uint8_t> png;
    ASSERT_TRUE(encode_png(got, true, png));
    std::vector<uint8_t> stored;
    if (!read_or_update_golden("effects_" + name, png, stored)) return;
    DecodedImage want;
    ASSERT_EQ(decode_png(stored.data(), stored.size(), want), 0u);
    ASSERT_EQ(want.width, got.width) << name;
    ASSERT_EQ(want.height, got.height) << name;
    EXPECT_EQ(std::memcmp(want.pixels.get(), got.pixels.get(), size_t(got.width) * size_t(got.height) * 4), 0)
        << name << " at " << simd_level_name(engine.pixel_kernels->level);
  }

  void all_effects() {
    check("source", {});  // no selecting argument: the picture as it is
    check("nearest", {num(15, 1), num(13, 50), num(14, 30)});
    check("bilinear", {num(16, 1), num(13, 50), num(14, 30)});
    check("bilinear_down", {num(16, 1), num(13, 20), num(14, 13), num(9, 3), num(10, 2)});
    check("bicubic", {num(17, 1), num(13, 50), num(14, 30)});
    check("box", {num(18, 1), num(13, 16), num(14, 10)});
    check("two_sample", {num(18, 2), num(13, 11), num(14, 7)});
    check("rotate30_clear", {num(19, 1), num(7, 30)});
    check("rotate30_overdraw", {text(2, "pic"), num(19, 2), num(7, 30)});
    check("rotate90", {num(19, 1), num(7, 90)});
    check("blur", {num(34, 1), num(7, 3)});
    check("mosaic", {num(33, 1), num(7, 4)});
    check("glass", {num(35, 1), num(7, 6)});
  }
};

TEST_F(EffectsGolden, ScalersRotationBlurMosaicAndGlassAtEveryLevel) {
  for (SimdLevel level : {SimdLevel::reference, SimdLevel::sse2, SimdLevel::avx2}) {
    if (level > machine_simd_level()) continue;
    *engine.pixel_kernels = pixel_kernels_for(level);
    all_effects();
    if (std::getenv("MV_UPDATE_GOLDEN")) break;
  }
}

}  // namespace
}  // namespace mv::test
