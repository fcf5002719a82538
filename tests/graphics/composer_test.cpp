// The composer on small trees built through the display commands: the opaque-cover start
// child, clearing, masks, the kernel family of containers, clamping, and a hidden container
// that must not keep stale pixels.
#include <gtest/gtest.h>

#include "display_fixture.h"

namespace mv::test {
namespace {

class Composer : public DisplayFixture {
 protected:
  void SetUp() override {
    add_solid_png("blue.png", 64, 48, 0xFF0000FF);
    add_solid_png("red.png", 16, 16, 0xFFFF0000);
    add_solid_png("half_green.png", 16, 16, 0x8000FF00);
    add_png("ramp.png", 16, 16, [](int x, int) { return 0xFF000000u | uint32_t(x * 16); });
    add_solid_png("small_mask.png", 8, 8, 0xFF000000);
  }
};

TEST(TransitionTable, HardAndSoftEdges) {
  int32_t t[256];
  build_transition_table(t, 128, 256, 256);
  EXPECT_EQ(t[0], 0);
  EXPECT_EQ(t[127], 0);
  EXPECT_EQ(t[128], 256);
  EXPECT_EQ(t[255], 256);
  build_transition_table(t, 128, 256, 128);
  EXPECT_EQ(t[127], 0);
  EXPECT_EQ(t[128], 128);
  // Soft edge 64 at progress 128: base = 32 * 128 + 128 - 128 * 64 = -3968; entry n is
  // min(255, base + 32 n) + 1, then scaled by the opacity.
  build_transition_table(t, 128, 64, 256);
  EXPECT_EQ(t[0], -3967);
  EXPECT_EQ(t[124], 1);
  EXPECT_EQ(t[128], 129);
  EXPECT_EQ(t[132], 256);
  EXPECT_EQ(t[255], 256);
  build_transition_table(t, 0, 0, 256);  // softness 0: every entry -128 * 0 + ... = 1
  EXPECT_EQ(t[200], 1);
  build_transition_table(t, 256, -32768, 256);  // extreme softness stays within 32 bits
  EXPECT_LE(t[0], 256);
}

TEST_F(Composer, AnOpaqueCoverHidesEverythingBelowAndOpacity255DoesNot) {
  // The child below has a mask of the wrong size: drawing it would stop the composition.
  set({text(0, "under"), num(8, 1), text(9, "red.png"), num(13, 100), text(14, "m")});
  set({text(0, "m"), num(8, 0), text(9, "small_mask.png"), num(2, 0)});
  set({text(0, "cover"), num(8, 5), text(9, "blue.png")});
  frame();
  EXPECT_FALSE(any_error());
  EXPECT_EQ(rgb_at(3, 3), 0x0000FFu);

  set({text(0, "cover"), num(3, 255)});
  ASSERT_EQ(compose_object(engine, screen(), 0), -1);
  EXPECT_TRUE(reported(100310));
}

TEST_F(Composer, MaskTransitionsByProgress) {
  set({text(0, "bg"), num(8, 1), text(9, "blue.png")});
  set({text(0, "r"), num(8, 2), text(9, "red.png"), text(14, "ramp"), num(13, 128), num(16, 256)});
  set({text(0, "ramp"), num(8, 0), text(9, "ramp.png"), num(2, 0)});
  frame();
  // Mask blue byte x * 16: weights 0 below 128, 256 from 128 on.
  EXPECT_EQ(rgb_at(7, 0), 0x0000FFu);
  EXPECT_EQ(rgb_at(8, 0), 0xFF0000u);
  set({text(0, "r"), num(13, 0)});
  frame();
  EXPECT_EQ(rgb_at(15, 0), 0x0000FFu);  // progress 0: not drawn
  set({text(0, "r"), num(13, 256)});
  frame();
  EXPECT_EQ(rgb_at(0, 0), 0xFF0000u);  // finished: drawn whole
  set({text(0, "r"), num(13, 10), text(14, "nothing")});
  frame();
  EXPECT_EQ(rgb_at(0, 0), 0xFF0000u);  // the mask object does not exist: no mask
  EXPECT_FALSE(any_error());
}

TEST_F(Composer, AContainerIsDrawnWithoutItsAlphaAndTheScreenWithIt) {
  set({text(0, "bg"), num(8, 1), text(9, "blue.png")});
  set({text(0, "box/"), num(8, 2), num(6, 16), num(7, 16)});
  set({text(0, "box/g"), num(8, 1), text(9, "half_green.png")});
  frame();
  // Inside the box: green alpha-blended over transparent black gives (0, 128, 0), alpha kept 0;
  // the box then replaces the blue outright, whatever its alpha bytes say.
  EXPECT_EQ(rgb_at(2, 2), 0x008000u);
  EXPECT_EQ(object("W0/box")->has_alpha, 0);
  EXPECT_EQ(screen().has_alpha, 1);
  EXPECT_EQ(rgb_at(20, 2), 0x0000FFu);
}

TEST_F(Composer, DirtyRectanglesAreClampedIntoTheContainer) {
  screen().dirty.count = 1;
  screen().dirty.used[0] = 1;
  screen().dirty.slots[0] = {-50, 100, -10, 200};
  ASSERT_EQ(compose_object(engine, screen(), 0), 0);
  const DirtyRect& r = screen().dirty.slots[0];
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.right, 0);
  EXPECT_EQ(r.top, kHeight - 1);
  EXPECT_EQ(r.bottom, kHeight - 1);
}

TEST_F(Composer, AHiddenContainerIsKeptCurrentUnderAnOpaqueCover) {
  set({text(0, "box/"), num(8, 1), num(6, 64), num(7, 48)});
  set({text(0, "box/r"), num(8, 1), text(9, "red.png")});
  set({text(0, "cover"), num(8, 5), text(9, "blue.png")});
  frame();
  // The sprite moves while the box is hidden, then the cover goes away.
  set({text(0, "box/r"), num(4, 30)});
  frame();
  set({text(0, "cover"), num(2, 0)});
  frame();
  EXPECT_EQ(rgb_at(35, 5), 0xFF0000u);
  EXPECT_EQ(rgb_at(5, 5), 0x000000u);  // where the sprite was
}

TEST_F(Composer, WindowZeroWithoutScreenObjectGivesABlackPicture) {
  run(kDelete, {text(0, ":W0/")});
  std::vector<uint8_t> png;
  ASSERT_TRUE(encode_screen_png(engine, png));
  DecodedImage image;
  ASSERT_EQ(decode_png(png.data(), png.size(), image), 0u);
  EXPECT_EQ(image.width, kWidth);
  EXPECT_EQ(image.row_from_top(0)[0], 0);
}

}  // namespace
}  // namespace mv::test
