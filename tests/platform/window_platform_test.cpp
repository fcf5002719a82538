#include <gtest/gtest.h>

#include <vector>

#include "platform/key_codes.h"
#include "platform/present_copy.h"
#include "platform/viewport.h"

namespace mv {
namespace {

TEST(Viewport, FitsWithTheAspectRatioKeptAndCentred) {
  struct Case {
    int gw, gh, ow, oh;
    int x, y, w, h;
  } cases[] = {
      {640, 480, 640, 480, 0, 0, 640, 480},      // 1:1
      {640, 480, 1280, 960, 0, 0, 1280, 960},    // exactly twice
      {640, 480, 1920, 1080, 240, 0, 1440, 1080},  // bars left and right
      {800, 600, 1280, 1024, 0, 32, 1280, 960},  // bars top and bottom
      {1280, 720, 640, 480, 0, 60, 640, 360},    // shown smaller
  };
  for (const Case& c : cases) {
    Viewport v = fit_viewport(c.gw, c.gh, c.ow, c.oh);
    EXPECT_EQ(v.x, c.x) << c.ow << "x" << c.oh;
    EXPECT_EQ(v.y, c.y);
    EXPECT_EQ(v.width, c.w);
    EXPECT_EQ(v.height, c.h);
  }
}

TEST(Viewport, PointerPositionsMapBackIntoGameCoordinates) {
  Viewport v = fit_viewport(640, 480, 1920, 1080);  // scale 2.25, bars of 240 at the sides
  struct Case {
    int wx, wy, gx, gy;
  } cases[] = {
      {240, 0, 0, 0},       {239, 0, -1, 0},      // the left bar is outside the game
      {1679, 1079, 639, 479}, {1680, 500, 640, 222},  // the right bar too
      {242, 2, 0, 0},       {243, 3, 1, 1},       // 2.25 window pixels per game pixel
  };
  for (const Case& c : cases) {
    int32_t gx = 0, gy = 0;
    window_to_game(v, c.wx, c.wy, gx, gy);
    EXPECT_EQ(gx, c.gx) << c.wx;
    EXPECT_EQ(gy, c.gy) << c.wy;
  }
  // Every game pixel's first window pixel maps back to it (warping the pointer relies on it).
  for (Viewport vp : {v, fit_viewport(640, 480, 1280, 960), fit_viewport(1280, 720, 1366, 768)}) {
    for (int32_t g = 0; g < 480; g += 7) {
      int32_t wx, wy, gx, gy;
      game_to_window(vp, g, g, wx, wy);
      window_to_game(vp, wx, wy, gx, gy);
      EXPECT_EQ(gx, g);
      EXPECT_EQ(gy, g);
    }
  }
}

TEST(Viewport, ChangedRectanglesCoverTheirScaledPixels) {
  Viewport twice = fit_viewport(640, 480, 1280, 960);
  WindowRect r = game_rect_to_window(twice, 10, 20, 100, 50);
  EXPECT_EQ(r.x, 20);
  EXPECT_EQ(r.y, 40);
  EXPECT_EQ(r.width, 200);
  EXPECT_EQ(r.height, 100);
  Viewport odd = fit_viewport(640, 480, 1920, 1080);
  r = game_rect_to_window(odd, 1, 1, 1, 1);  // window pixels 242.25 ... 244.5
  EXPECT_EQ(r.x, 242);
  EXPECT_EQ(r.width, 3);
}

// A menu strip above the picture is fitted with it; game rows start below it, so the strip's
// pixels map to negative y and game rectangles move down by its scaled height.
TEST(Viewport, AStripAboveThePictureGivesNegativeRows) {
  Viewport v = fit_viewport(640, 480, 1280, 998, 19);  // twice the size, 38 strip pixels on top
  EXPECT_EQ(v.y, 0);
  EXPECT_EQ(v.height, 998);
  struct Case {
    int wy, gy;
  } cases[] = {{0, -19}, {37, -1}, {38, 0}, {39, 0}, {40, 1}, {997, 479}};
  for (const Case& c : cases) {
    int32_t gx = 0, gy = 0;
    window_to_game(v, 0, c.wy, gx, gy);
    EXPECT_EQ(gy, c.gy) << c.wy;
  }
  int32_t wx = 0, wy = 0;
  game_to_window(v, 0, 0, wx, wy);
  EXPECT_EQ(wy, 38);
  WindowRect r = game_rect_to_window(v, 0, -19, 640, 19);  // the strip itself
  EXPECT_EQ(r.y, 0);
  EXPECT_EQ(r.height, 38);
}

// A bottom-up 4 x 3 picture whose pixel (x, y from the top) holds bytes x, y, 0x55, 0xFF.
std::vector<uint8_t> numbered_picture(int w, int h) {
  std::vector<uint8_t> p(size_t(w) * size_t(h) * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* px = &p[(size_t(h - 1 - y) * size_t(w) + size_t(x)) * 4];
      px[0] = uint8_t(x), px[1] = uint8_t(y), px[2] = 0x55, px[3] = 0xFF;
    }
  return p;
}

TEST(PresentCopy, BottomUpRowsLandTopDownAndBothSidesClip) {
  std::vector<uint8_t> pixels = numbered_picture(4, 3);
  BottomUpImage image{pixels.data(), 4, 3};
  // Rows 1 ... 2 from the top are buffer rows 1 ... 0: the rectangle's lowest row is 0.
  PresentRect r{1, 0, 1, 0, 2, 2};
  ClippedRect c;
  ASSERT_TRUE(clip_present_rect(r, 4, 3, 4, 3, c));
  EXPECT_EQ(c.source_y, 1);
  std::vector<uint8_t> target(4 * 3 * 4, 0);
  copy_rect_top_down(image, c, target.data(), 16);
  EXPECT_EQ(target[(0 * 4 + 1) * 4 + 0], 1);  // target (1, 0) <- source (1, 1)
  EXPECT_EQ(target[(0 * 4 + 1) * 4 + 1], 1);
  EXPECT_EQ(target[(1 * 4 + 2) * 4 + 1], 2);  // target (2, 1) <- source (2, 2)
  EXPECT_EQ(target[(2 * 4 + 1) * 4 + 3], 0);  // row 2 untouched

  struct Case {
    PresentRect r;
    bool any;
    int x, y, sx, sy, w, h;
  } cases[] = {
      {{-1, -1, 0, 0, 4, 3}, true, 0, 0, 1, 1, 3, 2},       // destination off the top-left
      {{2, 0, 0, 0, 4, 3}, true, 2, 0, 0, 0, 2, 3},         // destination off the right
      {{0, 0, -2, 0, 4, 3}, true, 2, 0, 0, 0, 2, 3},        // source off the left
      {{0, 0, 0, 2, 4, 3}, true, 0, 2, 0, 0, 4, 1},         // source above the top row
      {{5, 0, 0, 0, 4, 3}, false, 0, 0, 0, 0, 0, 0},        // wholly outside
      {{0, 0, 0, 0, 0, 3}, false, 0, 0, 0, 0, 0, 0},        // empty
      {{0, 0, 0, -1999999997, 4, 2000000000}, true, 0, 0, 0, 0, 4, 3},  // huge, no overflow
      {{0, 0, 0, -2000000000, 4, 2000000000}, false, 0, 0, 0, 0, 0, 0},  // wholly below row 0
  };
  for (const Case& k : cases) {
    ClippedRect out;
    ASSERT_EQ(clip_present_rect(k.r, 4, 3, 4, 3, out), k.any) << k.r.x << "," << k.r.source_row;
    if (!k.any) continue;
    EXPECT_EQ(out.x, k.x);
    EXPECT_EQ(out.y, k.y);
    EXPECT_EQ(out.source_x, k.sx);
    EXPECT_EQ(out.source_y, k.sy);
    EXPECT_EQ(out.width, k.w);
    EXPECT_EQ(out.height, k.h);
  }
}

TEST(KeyCodes, PhysicalKeysGiveTheVirtualKeysScriptsTest) {
  struct Case {
    int usage;
    uint8_t japanese, us;
  } cases[] = {
      {4, 'A', 'A'},    {29, 'Z', 'Z'},    {30, '1', '1'},   {39, '0', '0'},    {40, 13, 13},
      {41, 27, 27},     {44, 32, 32},      {58, 112, 112},   {69, 123, 123},    {79, 39, 39},
      {82, 38, 38},     {98, 96, 96},      {88, 13, 13},     {224, 162, 162},   {229, 161, 161},
      {46, 222, 187},   {47, 192, 219},    {48, 219, 221},   {49, 221, 220},    {51, 187, 186},
      {52, 186, 222},   {53, 0xF3, 192},   {135, 226, 226},  {137, 220, 220},   {138, 0x1C, 0x1C},
      {139, 0x1D, 0x1D}, {136, 0xF2, 0xF2}, {0, 0, 0},       {255, 0, 0},       {-1, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(virtual_key_of_usage(c.usage, KeyboardLayout::japanese), c.japanese) << c.usage;
    EXPECT_EQ(virtual_key_of_usage(c.usage, KeyboardLayout::us), c.us) << c.usage;
  }
  uint8_t down[256] = {};
  down[229] = 1;  // right Shift
  down[4] = 1;
  uint8_t keys[256] = {};
  virtual_keys_from_usages(down, 256, KeyboardLayout::japanese, keys);
  EXPECT_EQ(keys[16], 0x80);
  EXPECT_EQ(keys[161], 0x80);
  EXPECT_EQ(keys[160], 0);
  EXPECT_EQ(keys[17], 0);
  EXPECT_EQ(keys['A'], 0x80);
}

}  // namespace
}  // namespace mv
