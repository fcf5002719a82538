// The fontconfig + FreeType source over pinned font files (the IPA fonts, DejaVu Sans and its
// bold): the list, flags and default, exact selection, Windows-name metrics, fallback and bold.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/text_codec.h"
#include "real_font_files.h"
#include "text_fixture.h"

namespace mv::test {
namespace {

class RealFonts : public TextFixture {
 protected:
  void SetUp() override {
    std::string missing;
    source = pinned_fonts(missing);
    if (!source) GTEST_SKIP() << "font files not installed: " << missing;
    use_source(source.get());
  }

  // Ink of one character drawn without smoothing into a fresh target: its column span and
  // the number of ink pixels.
  struct Ink {
    int32_t left = -1, right = -1, pixels = 0;
  };
  Ink ink_of(const std::string& utf8, int32_t size, bool bold = false) {
    DisplayObject& t = make_target(size, size, 0, "ink" + std::to_string(++targets_));
    draw_glyph(engine, utf8_to_cp932(utf8), 0xFFFFFF, size, bold, 0, 0, 0, 0, &t);
    Ink ink;
    for (int32_t y = 0; y < size; ++y)
      for (int32_t x = 0; x < size; ++x) {
        if (pixel(t, x, y) >> 24 == 0) continue;
        ++ink.pixels;
        if (ink.left < 0 || x < ink.left) ink.left = x;
        if (x > ink.right) ink.right = x;
      }
    return ink;
  }

  std::unique_ptr<FontSource> source;
  int targets_ = 0;
};

TEST_F(RealFonts, ListFlagsAndDefault) {
  const FontList& fonts = text_state(engine).fonts;
  struct Expected {
    const char* name;
    uint8_t non_japanese, pitch_class;
  };
  const Expected expected[] = {
      {"ＭＳ ゴシック", 0, 0}, {"MS Gothic", 0, 0},     {"標準ゴシック", 0, 0},  {"ＭＳ Ｐゴシック", 0, 1},
      {"MS PGothic", 0, 1},    {"MS UI Gothic", 0, 1},  {"ＭＳ 明朝", 0, 0},     {"MS Mincho", 0, 0},
      {"標準明朝", 0, 0},      {"ＭＳ Ｐ明朝", 0, 1},   {"MS PMincho", 0, 1},    {"DejaVu Sans", 1, 1},
      {"IPA Pゴシック", 0, 1}, {"IPA P明朝", 0, 1},     {"IPAゴシック", 0, 0},   {"IPA明朝", 0, 0},
  };
  ASSERT_EQ(fonts.entries.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(fonts.entries[i].name, utf8_to_cp932(expected[i].name));
    EXPECT_EQ(fonts.entries[i].non_japanese, expected[i].non_japanese);
    EXPECT_EQ(fonts.entries[i].pitch_class, expected[i].pitch_class);
  }
  EXPECT_EQ(fonts.current, 2);  // 標準ゴシック

  FontList& list = text_state(engine).fonts;
  EXPECT_TRUE(select_font_by_name(list, utf8_to_cp932("IPAゴシック")));
  EXPECT_EQ(list.current, 14);
  EXPECT_FALSE(select_font_by_name(list, "dejavu sans"));
  EXPECT_FALSE(select_font_by_name(list, utf8_to_cp932("ＭＳ ゴシック ")));
  EXPECT_EQ(list.current, 14);
}

TEST_F(RealFonts, AWindowsNameDrawsItsStandInWithEmEqualToTheHeight) {
  // The IPA face's own cell is 1.08 em: drawn as itself, its characters are that much smaller.
  use_font(utf8_to_cp932("ＭＳ ゴシック"));
  Ink windows = ink_of("あ", 64);
  use_font(utf8_to_cp932("IPAゴシック"));
  Ink own = ink_of("あ", 64);
  EXPECT_GE((windows.right - windows.left + 1) * 100, (own.right - own.left + 1) * 105);
  // Fixed pitch: the full size for a double-byte character, half for a single byte.
  EXPECT_EQ(render_glyph(engine, utf8_to_cp932("あ"), 16, false, 1).advance, 16);
  EXPECT_EQ(render_glyph(engine, "A", 16, false, 1).advance, 8);
}

TEST_F(RealFonts, KanaUnderDejaVuComeFromTheJapaneseFallback) {
  use_font("DejaVu Sans");
  EXPECT_GT(ink_of("A", 20).pixels, 0);
  Ink kana = ink_of("あ", 20);
  EXPECT_GT(kana.pixels, 20);
  // Proportional: the ink extent plus 4, at most the size.
  GlyphMetrics m = render_glyph(engine, "i", 20, false, 1);
  EXPECT_LT(m.advance, 12);
  EXPECT_GE(m.advance, 5);
  EXPECT_TRUE(engine.error_report->numbers.empty());
}

TEST_F(RealFonts, BoldUsesTheBoldFaceOrEmboldens) {
  for (const char* font : {"DejaVu Sans", "IPAゴシック"}) {
    SCOPED_TRACE(font);
    use_font(utf8_to_cp932(font));
    Ink regular = ink_of("H", 24), bold = ink_of("H", 24, true);
    EXPECT_GT(bold.pixels, regular.pixels + 10);
    EXPECT_GE(bold.right, regular.right);
  }
}

}  // namespace
}  // namespace mv::test
