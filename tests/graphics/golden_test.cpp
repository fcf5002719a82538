// Short command sequences composed headless and compared pixel for pixel with pictures kept in
// tests/graphics/golden/. MV_UPDATE_GOLDEN=1 writes the pictures anew instead of comparing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "display_fixture.h"
#include "golden_files.h"

namespace mv::test {
namespace {

class Golden : public DisplayFixture {
 protected:
  void SetUp() override {
    add_png("sky.png", 64, 48, [](int x, int y) { return 0xFF000000u | uint32_t(y * 5) << 16 | uint32_t(x * 3) << 8 | 0x60; });
    add_png("ball.png", 20, 20, [](int x, int y) {
      int dx = x - 10, dy = y - 10, d2 = dx * dx + dy * dy;
      uint32_t a = d2 >= 100 ? 0 : uint32_t(255 - d2 * 255 / 100);
      return a << 24 | 0xF0A020u;
    });
    add_png("bars.png", 60, 10, [](int x, int) { return 0xFF000000u | uint32_t(x * 4) << 16 | uint32_t(255 - x * 4); });
    add_png("wipe.png", 64, 48, [](int x, int y) { return 0xFF000000u | uint32_t((x * 4 + y) & 255); });
    add_png("night.png", 64, 48, [](int x, int y) { return 0xFF101040u | uint32_t((x ^ y) & 0x1F) << 8; });
  }

  void check(const std::string& name) {
    frame();
    ASSERT_FALSE(any_error());
    std::vector<uint8_t> png;
    ASSERT_TRUE(encode_screen_png(engine, png));
    std::vector<uint8_t> stored;
    if (!read_or_update_golden(name, png, stored)) return;
    DecodedImage want;
    ASSERT_EQ(decode_png(stored.data(), stored.size(), want), 0u);
    ASSERT_EQ(want.width, kWidth);
    ASSERT_EQ(want.height, kHeight);
    int differing = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const uint8_t* w = want.row_from_top(y) + x * 4;
        const uint8_t* g = screen().pixel_at(x, y);
        if (w[0] != g[0] || w[1] != g[1] || w[2] != g[2]) {
          if (++differing <= 3) ADD_FAILURE() << name << ": pixel " << x << "," << y << " differs";
        }
      }
    EXPECT_EQ(differing, 0) << name;
  }
};

// A background, an alpha sprite at full and at partial opacity, and a container holding a
// sprite that is cut by the container's edge.
TEST_F(Golden, LayersWithAlphaAndOpacity) {
  set({text(0, "sky"), num(8, 1), text(9, "sky.png")});
  set({text(0, "ball"), num(1, 1), num(8, 2), text(9, "ball.png"), num(4, 4), num(5, 4)});
  set({text(0, "ball"), num(1, 2), num(8, 2), text(9, "ball.png"), num(4, 18), num(5, 10), num(3, 100)});
  set({text(0, "box/"), num(8, 3), num(6, 24), num(7, 20), num(4, 36), num(5, 24), num(3, 200)});
  set({text(0, "box/ball"), num(8, 1), text(9, "ball.png"), num(4, 12), num(5, 6)});
  check("layers");
}

// The same bars over the background with a run of blend modes.
TEST_F(Golden, BlendModes) {
  set({text(0, "sky"), num(8, 1), text(9, "sky.png")});
  const int modes[] = {1, 2, 3, 5, 8, 10, 13, 17};
  for (int i = 0; i < 8; ++i)
    set({text(0, "bar"), num(1, i + 2), text(9, "bars.png"), num(4, 2), num(5, i * 6 - 3), num(17, modes[i]),
         num(3, i % 2 ? 256 : 160)});
  check("blend_modes");
}

// A night picture half way through a soft wipe over the day picture.
TEST_F(Golden, MaskTransition) {
  set({text(0, "sky"), num(8, 1), text(9, "sky.png")});
  set({text(0, "wipe"), num(8, 0), text(9, "wipe.png"), num(2, 0)});
  set({text(0, "night"), num(8, 2), text(9, "night.png"), text(14, "wipe"), num(13, 120), num(16, 40)});
  check("mask_transition");
}

}  // namespace
}  // namespace mv::test
