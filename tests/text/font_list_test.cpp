// The font list built from the families a font system reports: the Windows names first, then
// every other family once under its Japanese name, sorted; the default font; selection.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text_codec.h"
#include "text/font_list.h"

namespace mv {
namespace {

std::string cp(const char* utf8) { return utf8_to_cp932(utf8); }

std::vector<std::string> names(const std::vector<FontEntry>& entries) {
  std::vector<std::string> out;
  for (const FontEntry& e : entries) out.push_back(cp932_to_utf8(e.name));
  return out;
}

TEST(FontList, WindowsNamesStandForInstalledFamiliesThenEveryOtherFamilySorted) {
  // 20 full-width characters: 40 bytes, cut to 15 characters (30 bytes).
  const std::string long_name = "ああああああああああああああああああああ";
  const std::vector<FontFamilyInfo> families = {
      {"IPAGothic", "IPAゴシック", true, true},
      {"Zeta", long_name, false, false},
      {"DejaVu Sans", "", false, false},
      {"MS Mincho", "ＭＳ 明朝", true, true},  // a real family of the Windows name
      {"IPAPGothic", "IPA Pゴシック", true, false},
  };
  std::vector<FontEntry> list = build_font_list(families);
  const std::vector<std::string> expected = {
      "ＭＳ ゴシック", "MS Gothic", "標準ゴシック", "ＭＳ Ｐゴシック", "MS PGothic", "MS UI Gothic", "ＭＳ 明朝",
      "MS Mincho", "DejaVu Sans", "IPA Pゴシック", "IPAゴシック", "あああああああああああああああ"};
  EXPECT_EQ(names(list), expected);
  ASSERT_EQ(list.size(), expected.size());

  // A stand-in draws its family with em = height; a real family of the name draws as itself.
  EXPECT_EQ(list[0].family, 0);
  EXPECT_TRUE(list[0].em_is_height);
  EXPECT_EQ(list[3].family, 4);
  EXPECT_EQ(list[6].family, 3);
  EXPECT_FALSE(list[6].em_is_height);
  EXPECT_FALSE(list[10].em_is_height);

  // Flags: Japanese languages give 0; mono or dual spacing pitch class 0.
  EXPECT_EQ(list[0].non_japanese, 0);
  EXPECT_EQ(list[0].pitch_class, 0);
  EXPECT_EQ(list[3].pitch_class, 1);
  EXPECT_EQ(list[8].non_japanese, 1);
  EXPECT_EQ(list[8].pitch_class, 1);
  EXPECT_EQ(list[11].name.size(), 30u);

  // The default rule lands on 標準ゴシック.
  EXPECT_EQ(default_font_index(list), 2);
}

TEST(FontList, WithoutStandInsOnlyTheFamiliesAreListedAndTheFirstIsTheDefault) {
  std::vector<FontEntry> list = build_font_list({{"b", "", false, false}, {"a", "", false, true}});
  EXPECT_EQ(names(list), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(default_font_index(list), 0);
  EXPECT_TRUE(build_font_list({}).empty());
}

TEST(FontList, SelectionByNumberAndByExactBytes) {
  FontList fonts;
  fonts.entries = build_font_list({{"IPAMincho", "IPA明朝", true, true}, {"Sans", "", false, false}});
  // ＭＳ 明朝, MS Mincho, 標準明朝, IPA明朝, Sans
  ASSERT_EQ(fonts.entries.size(), 5u);
  EXPECT_EQ(default_font_index(fonts.entries), 2);

  EXPECT_TRUE(select_font_by_number(fonts, 4));
  EXPECT_EQ(fonts.current, 4);
  EXPECT_FALSE(select_font_by_number(fonts, 5));
  EXPECT_FALSE(select_font_by_number(fonts, -1));
  EXPECT_EQ(fonts.current, 4);

  EXPECT_TRUE(select_font_by_name(fonts, cp("ＭＳ 明朝")));
  EXPECT_EQ(fonts.current, 0);
  EXPECT_FALSE(select_font_by_name(fonts, "ms mincho"));
  EXPECT_FALSE(select_font_by_name(fonts, "Sans "));
  EXPECT_EQ(fonts.current, 0);
  EXPECT_EQ(current_font(fonts), &fonts.entries[0]);
  EXPECT_EQ(current_font(FontList{}), nullptr);
}

}  // namespace
}  // namespace mv
