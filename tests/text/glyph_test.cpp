// Glyphs of the synthetic font, whose cells are known exactly: coverage to alpha, metrics per
// pitch class, the two blends, drawing without smoothing, clipping, row order and the cache.
#include <gtest/gtest.h>

#include <vector>

#include "text_fixture.h"

namespace mv::test {
namespace {

constexpr uint32_t kColour = 0x123456;

class Glyphs : public TextFixture {
 protected:
  int32_t draw(const std::string& character, DisplayObject& target, int32_t size, int64_t x = 0, int64_t y = 0,
               int32_t blend = 0, int32_t smooth = 1, bool bold = false, uint32_t colour = kColour) {
    return draw_glyph(engine, character, colour, size, bold, smooth, x, y, blend, &target);
  }
};

TEST_F(Glyphs, CoverageOfFourCellRowsAndOneNibbleGivesTheAlpha) {
  struct Case {
    const char* what;
    std::vector<std::string> rows;
    uint8_t alpha[4];  // (0,0), (1,0), (0,1), (1,1)
  };
  const Case cases[] = {
      {"one ink bit", {"#"}, {16, 0, 0, 0}},
      {"a full nibble in four rows", {"####", "####", "####", "####"}, {255, 0, 0, 0}},
      {"fifteen bits", {"####", "####", "####", "###."}, {240, 0, 0, 0}},
      {"the low nibble is the right pixel", {"....#", "....##"}, {0, 48, 0, 0}},
      {"rows 4 to 7 make the second row", {"", "", "", "", "##", "##"}, {0, 0, 64, 0}},
      {"a whole 8 x 8 cell", std::vector<std::string>(8, "########"), {255, 255, 255, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    synthetic.set_pattern("A", c.rows);
    text_state(engine).glyphs.cache.clear();
    DisplayObject& t = make_target(2, 2, 0xFFFFFFFF, c.what);
    draw("A", t, 2);
    const uint32_t got[4] = {pixel(t, 0, 0), pixel(t, 1, 0), pixel(t, 0, 1), pixel(t, 1, 1)};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(got[i], uint32_t(c.alpha[i]) << 24 | kColour) << "pixel " << i;
  }
}

TEST_F(Glyphs, AdvanceAndHeightFollowThePitchClass) {
  // Variable pitch: the rightmost ink column and the lowest ink row, in output pixels, plus 4.
  use_font(kSyntheticSans);
  synthetic.set_pattern("A", {"", "", "", "...#"});
  synthetic.set_pattern("B", std::vector<std::string>(31, std::string(23, '.') + "#"));
  GlyphMetrics small = render_glyph(engine, "A", 10, false, 1);
  EXPECT_EQ(small.advance, 4);
  EXPECT_EQ(small.height, 5);
  GlyphMetrics big = render_glyph(engine, "B", 10, false, 1);
  EXPECT_EQ(big.advance, 9);
  EXPECT_EQ(big.height, 10);  // 31 / 4 + 4 = 11, held to the size
  // Without smoothing the cell is at the size itself: column 23 and row 31 lie beyond it.
  EXPECT_EQ(render_glyph(engine, "B", 10, false, 0).advance, 10);
  // A glyph without ink.
  EXPECT_EQ(render_glyph(engine, " ", 10, false, 1).advance, 4);
  EXPECT_EQ(render_glyph(engine, " ", 3, false, 1).advance, 3);

  // Fixed pitch: the size for two bytes, half of it for one, whatever the ink.
  use_font(kSyntheticMono);
  EXPECT_EQ(render_glyph(engine, "B", 10, false, 1).advance, 5);
  EXPECT_EQ(render_glyph(engine, "\x82\xa0", 10, false, 1).advance, 10);
  EXPECT_EQ(render_glyph(engine, " ", 11, false, 1).advance, 5);

  // Any other pitch class: 4, or the size when smaller.
  std::vector<uint8_t> bits(size_t(64) * 8, 0xFF);
  GlyphCell cell{bits.data(), 64, 8};
  GlyphMetrics other = measure_cell(cell, 10, 4, 255, true);
  EXPECT_EQ(other.advance, 4);
  EXPECT_EQ(other.height, 4);
  EXPECT_EQ(measure_cell(cell, 3, 4, 255, true).advance, 3);
}

TEST_F(Glyphs, BlendZeroReplacesTheWholeBoxEvenWithoutInk) {
  DisplayObject& t = make_target(6, 6, 0xFFFF0000);
  use_font(kSyntheticSans);
  EXPECT_EQ(draw(" ", t, 4, 1, 1), 4);
  for (int32_t y = 0; y < 6; ++y)
    for (int32_t x = 0; x < 6; ++x) {
      bool inside = x >= 1 && x <= 4 && y >= 1 && y <= 4;
      EXPECT_EQ(pixel(t, x, y), inside ? kColour : 0xFFFF0000u) << x << "," << y;
    }
  EXPECT_EQ(t.has_alpha, 1);
}

TEST_F(Glyphs, BlendOneLaysTheColourOverThePixel) {
  // (0,0) full coverage, (1,0) none, (0,1) half (8 of 16 ink bits: alpha 128).
  synthetic.set_pattern("A", {"####", "####", "####", "####", "####", "####"});
  DisplayObject& t = make_target(2, 2);
  set_pixel(t, 0, 0, 0x00000000);
  set_pixel(t, 1, 0, 0xFF102030);
  set_pixel(t, 0, 1, 0x801010F0);
  draw("A", t, 2, 0, 0, 1, 1, false, 0xF01010);
  EXPECT_EQ(pixel(t, 0, 0), 0xFFF01010u);  // full coverage: the colour, opaque
  EXPECT_EQ(pixel(t, 1, 0), 0xFF102030u);  // no coverage keeps an opaque pixel
  // A' = 128 + 128 - (128 * 129 >> 8) = 192; each channel moves by 129 * difference / 193,
  // truncated toward zero both ways: 16 + 149 = 0xA5, 240 - 149 = 0x5B.
  EXPECT_EQ(pixel(t, 0, 1), 0xC0A5105Bu);

  DisplayObject& clear = make_target(2, 2, 0x00102030, "clear");
  draw("A", clear, 2, 0, 0, 1, 1, false, 0xF01010);
  EXPECT_EQ(pixel(clear, 1, 0), 0x00F01010u);  // no coverage tints a clear pixel
}

TEST_F(Glyphs, WithoutSmoothingEachInkBitSetsAnOpaquePixelAndLeavesTheRest) {
  synthetic.set_pattern("A", {"#...", ".#..", "....", "...#####"});
  // Smoothing means exactly 1: 2 draws at the size itself, as 0 does.
  for (int32_t smooth : {0, 2}) {
    SCOPED_TRACE(smooth);
    DisplayObject& t = make_target(4, 4, 0x00223344, "t" + std::to_string(smooth));
    draw("A", t, 4, 0, 0, 1, smooth);
    EXPECT_EQ(alpha_picture(t, 0, 0, 4, 4), "#...\n.#..\n....\n...#\n");
    EXPECT_EQ(pixel(t, 0, 0), 0xFF000000 | kColour);
    EXPECT_EQ(pixel(t, 1, 0), 0x00223344u);
  }
}

TEST_F(Glyphs, AGlyphIsDrawnOnlyWhenItsWholeBoxFits) {
  synthetic.set_pattern("A", {"#"});
  use_font(kSyntheticSans);
  struct Case {
    int64_t x, y;
    bool drawn;
  };
  const Case cases[] = {{8, 8, true}, {9, 0, false}, {0, 9, false}, {-1, 0, false}, {0, -1, false},
                        {int64_t(1) << 32, 0, false}, {-(int64_t(1) << 32) + 1, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    DisplayObject& t = make_target(16, 16, 0, "t" + std::to_string(&c - cases));
    EXPECT_EQ(draw("A", t, 8, c.x, c.y), 4);  // the advance is returned either way
    bool any = false;
    for (int32_t y = 0; y < 16; ++y)
      for (int32_t x = 0; x < 16; ++x) any |= pixel(t, x, y) != 0;
    EXPECT_EQ(any, c.drawn);
  }
  // A target without pixels is never drawn into.
  DisplayObject* bare = create_image_object(engine, "W0/bare", 1);
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(draw("A", *bare, 8), 4);
  EXPECT_FALSE(bare->pixels);
}

TEST_F(Glyphs, GlyphsStandUprightInBottomUpRows) {
  synthetic.set_pattern("A", {"########", "########", "########", "########"});
  DisplayObject& t = make_target(2, 2);
  draw("A", t, 2);
  EXPECT_EQ(alpha_picture(t, 0, 0, 2, 2), "##\n..\n");
  // The top row is the last row in memory.
  EXPECT_EQ(t.pixels[(1 * 2 + 0) * 4 + 3], 255);
  EXPECT_EQ(t.pixels[3], 0);
  // The parent learns that the target changed.
  EXPECT_TRUE(engine.display->screens[0]->changed);
}

TEST_F(Glyphs, RenderedGlyphsAreKeptUntilTheCacheIsFull) {
  DisplayObject& t = make_target(32, 32);
  draw("A", t, 8);
  draw("A", t, 8, 8);
  EXPECT_EQ(synthetic.draw_count(), 1);
  draw("A", t, 9);
  draw("A", t, 8, 0, 0, 0, 1, true);
  draw("A", t, 8, 0, 0, 0, 0);
  EXPECT_EQ(synthetic.draw_count(), 4);
  text_state(engine).glyphs.use_cache = false;
  draw("A", t, 8);
  draw("A", t, 8);
  EXPECT_EQ(synthetic.draw_count(), 6);

  // A full cache starts again empty instead of growing.
  text_state(engine).glyphs.use_cache = true;
  const size_t glyphs = kGlyphCacheBytes / (256 * 256) + 10;
  for (size_t i = 0; i < glyphs; ++i) draw(std::string(1, char(0x21 + i % 94)), t, 256, 0, 0, 0, 1, i >= 94);
  EXPECT_LE(text_state(engine).glyphs.cache_bytes, kGlyphCacheBytes);
  EXPECT_LT(text_state(engine).glyphs.cache.size(), glyphs);

  // Another font source: nothing drawn with the old one is kept.
  use_source(&synthetic);
  EXPECT_TRUE(text_state(engine).glyphs.cache.empty());
  EXPECT_EQ(text_state(engine).glyphs.cache_bytes, 0u);
}

TEST_F(Glyphs, AFontThatCannotDrawReportsAndDrawsNothing) {
  DisplayObject& t = make_target(8, 8, 0xFF00FF00);
  synthetic.set_failing(true);
  EXPECT_EQ(draw("A", t, 4), 0);
  EXPECT_TRUE(reported(102040));
  EXPECT_EQ(pixel(t, 0, 0), 0xFF00FF00u);
}

TEST_F(Glyphs, WithoutFontsCharactersLeaveNoInk) {
  use_source(nullptr);
  EXPECT_TRUE(text_state(engine).fonts.entries.empty());
  DisplayObject& t = make_target(8, 8, 0xFF00FF00);
  EXPECT_EQ(draw("A", t, 8), 4);
  EXPECT_EQ(pixel(t, 3, 3), kColour);
  EXPECT_TRUE(engine.error_report->numbers.empty());
}

}  // namespace
}  // namespace mv::test
