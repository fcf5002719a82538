/*
 * Tests how the engine finds an error text by number and how it reports that text through the
 * platform dialogs. The fixture builds an Engine over a virtual clock, headless dialogs and an
 * in-memory file system, and load_texts adds script-defined numbers and texts to the engine's
 * script tables. The tests check which text wins a lookup, the exact CP932 bytes of the built-in
 * texts, the located and unlocated report layouts, that only the first report opens a dialog, the
 * length cap, the stderr echo, and how format_error_message fills placeholders.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/engine.h"
#include "platform/text_codec.h"
#include "script/compiled_set.h"
#include "script/error_format.h"
#include "script/errors.h"
#include "script/script_context.h"

namespace mv {
namespace {

// CP932 bytes written out independently of the engine's own conversion.
const std::string kOutOfMemoryText = "\x83\x81\x83\x82\x83\x8A\x95\x73\x91\xAB\x82\xC5\x82\xB7\x81\x42";
// Holds a %s placeholder, which UnlocatedReportFormatsAndStops fills with a file name through
// replace_first.
const std::string kMissingFileText =
    "\x5B\x25\x73\x5D\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xAA\x0A\x91\xB6\x8D\xDD\x82\xB5\x82\xDC\x82\xB9\x82\xF1\x81\x42";
// Holds one %s for the file name and one %d for the line number, in that order, and is followed
// directly by the error text in a located report.
const std::string kLocationHeader =
    "\x5B\x91\xCE\x8F\xDB\x83\x74\x83\x40\x83\x43\x83\x8B\x5D\x0A\x25\x73\x0A\x0A\x5B\x8F\xEA\x8F\x8A\x5D\x0A\x25\x64\x20"
    "\x8D\x73\x96\xDA\x0A\x0A\x5B\x93\xE0\x97\x65\x5D\x0A\x0A";
const std::string kLicenceStart = "\x81\xA1\x83\x89\x83\x43\x83\x5A\x83\x93\x83\x58\x82\xC9\x82\xC2\x82\xA2\x82\xC4";

// Replaces only the first match and returns s unchanged when there is none, so an inserted value
// that itself contains "%s" is never expanded by a later call.
std::string replace_first(std::string s, const std::string& what, const std::string& with) {
  size_t at = s.find(what);
  if (at != std::string::npos) s.replace(at, what.size(), with);
  return s;
}

class ErrorReportTest : public ::testing::Test {
 protected:
  // Appends each pair in order, so error_numbers and error_texts stay parallel by index and
  // duplicate numbers are kept in the order given.
  void load_texts(std::vector<std::pair<uint32_t, std::string>> texts) {
    for (auto& [n, t] : texts) {
      engine.scripts->error_numbers.push_back(n);
      engine.scripts->error_texts.push_back(t);
    }
  }
  VirtualClock clock;
  // Records every error shown for later inspection; the echo test builds one with true, which also
  // prints each error to stderr.
  HeadlessDialogs dialogs{false};
  MemoryFileSystem fs;
  // Members are initialised in declaration order, so clock, dialogs and fs must stay above engine,
  // which takes their addresses.
  Engine engine{{&clock, &dialogs, &fs}};
};

TEST_F(ErrorReportTest, TextLookupRules) {
  // 104060 and 100010 have built-in texts, so the script texts given for them are ignored, while
  // 500000 appears twice to test duplicate handling.
  load_texts({{104060, "file text"}, {500000, "first"}, {500000, "second"}, {100010, "other"}});
  EXPECT_EQ(error_text(engine, 104060), kMissingFileText);  // built-in wins
  EXPECT_EQ(error_text(engine, 100010), kOutOfMemoryText);
  EXPECT_EQ(error_text(engine, 500000), "first");           // first duplicate wins
  // A number with neither a built-in nor a script text, including 0, gets this single
  // internal-error text.
  std::string internal = utf8_to_cp932("[内部エラー]\n\nエラー文字列の指定ミスです。\nシステム開発者までお問い合わせください。");
  EXPECT_EQ(error_text(engine, 123456), internal);
  EXPECT_EQ(error_text(engine, 0), internal);
}

TEST_F(ErrorReportTest, BuiltInTextsAreExactCp932) {
  struct Case {
    uint32_t number;
    const char* utf8;
  };
  const Case cases[] = {
      {104010, "[%s]ファイルを\n読み込めませんでした。"},
      {104030, "メモリ不足のため[%s]ファイルを\n読み込めませんでした。"},
      {104100, "パックファイル中に破損ファイルが見つかりました。\n\nPacFile = %s\nFile = %s"},
      {104110, "フォルダの数が多すぎます。"},
      {104111, "フォルダの階層が深すぎます。"},
      {104120, "パックファイル仕様が現在の仕様と一致しません。\n\n[%s]"},
      {104130, "パックファイルを同時に扱えるのは %d 個までです。"},
      {104140, "パックファイル内に含まれるファイルが、合計 %d 個を超えました。"},
      {104150, "パックファイル内のファイル\n[%s]が\n重複しています。"},
      {106010, "メモリ不足により\n[%s]ファイルを展開出来ませんでした。"},
      {900040, "[内部エラー]\n\nバッファ不足により\n[%s]ファイルを展開出来ませんでした。"},
      {901040, "[内部エラー]\n\nパックファイル[%s]が\nオープンできませんでした。"},
  };
  // Any '?' in a result would mean a character could not be converted, because none of the
  // expected texts contains one.
  for (const Case& c : cases) EXPECT_EQ(error_text(engine, c.number), utf8_to_cp932(c.utf8)) << c.number;
  // No replacement characters slipped in.
  for (const Case& c : cases) EXPECT_EQ(error_text(engine, c.number).find('?'), std::string::npos) << c.number;
}

// Number 100000 is the licence notice: its bytes must start with kLicenceStart and contain each
// listed name, and the dialog must show the lookup result in full.
TEST_F(ErrorReportTest, LicenceNoticeNamesEveryLinkedLibraryAndIsShownWhole) {
  std::string_view notice = error_text(engine, 100000);
  EXPECT_EQ(notice.substr(0, kLicenceStart.size()), kLicenceStart);
  for (const char* name : {"zlib", "libpng", "libjpeg", "Independent JPEG Group", "libogg", "libvorbis", "Xiph.org"})
    EXPECT_NE(notice.find(name), std::string_view::npos) << name;
  // The third argument sets engine.stop. The optional list holds the values for the text's
  // placeholders.
  report_error_unlocated(engine, 100000, true);
  ASSERT_EQ(dialogs.errors().size(), 1u);
  EXPECT_EQ(dialogs.errors()[0], notice);
}

TEST_F(ErrorReportTest, UnlocatedReportFormatsAndStops) {
  // The backslash in the path must reach the dialog unchanged, and an unlocated report resets the
  // file to none and the line to 1.
  report_error_unlocated(engine, 104060, true, {"mvbin\\mvc.mbn"});
  ASSERT_EQ(dialogs.errors().size(), 1u);
  EXPECT_EQ(dialogs.error_numbers()[0], 104060u);
  EXPECT_EQ(dialogs.errors()[0], replace_first(kMissingFileText, "%s", "mvbin\\mvc.mbn"));
  EXPECT_TRUE(engine.stop);
  EXPECT_FALSE(engine.error_report->has_file);
  EXPECT_EQ(engine.error_report->line, 1);
}

// A located report takes its file name from script_names at ctx.script and its line from
// ctx.current_line, here "50%s_done.txt" and 42.
TEST_F(ErrorReportTest, LocatedReportNeedsListAndContext) {
  load_texts({{500000, "value %d"}});
  ScriptContext ctx;
  ctx.script = 1;
  ctx.current_line = 42;
  engine.current_context = &ctx;
  engine.scripts->script_names = {"a.txt", "50%s_done.txt"};

  // Before the script list is loaded a located report shows the text alone.
  report_error(engine, 500000, true, {7});
  EXPECT_EQ(dialogs.errors().back(), "value 7");

  // Only the first report opens a dialog, so a fresh dialogs object is installed and dialog_shown
  // is cleared before the second report.
  HeadlessDialogs second(false);
  engine.platform.dialogs = &second;
  engine.error_report->dialog_shown = false;
  engine.scripts->list_loaded = true;
  report_error(engine, 500000, true, {7});
  ASSERT_EQ(second.errors().size(), 1u);
  // The '%' in the file name is shown as it stands, never taken as a placeholder.
  std::string header = replace_first(replace_first(kLocationHeader, "%s", "50%s_done.txt"), "%d", "42");
  EXPECT_EQ(second.errors()[0], header + "value 7");
  EXPECT_TRUE(engine.error_report->has_file);
  EXPECT_EQ(engine.error_report->file, "50%s_done.txt");
  EXPECT_EQ(engine.error_report->line, 42);

  // Unlocated: no header, and the file and line are forgotten.
  report_error_unlocated(engine, 500000, true, {1});
  EXPECT_FALSE(engine.error_report->has_file);
  EXPECT_EQ(engine.error_report->line, 1);
}

// The first report opens the one dialog even though it does not stop. Each later report still
// updates the stop flag and the file and line, but shows nothing.
TEST_F(ErrorReportTest, OnlyTheFirstReportShowsADialogButEveryReportSetsTheStopFlag) {
  ScriptContext ctx;
  ctx.current_line = 9;
  engine.current_context = &ctx;
  engine.scripts->list_loaded = true;
  engine.scripts->script_names = {"main.txt"};
  report_error_unlocated(engine, 100010, false);
  EXPECT_FALSE(engine.stop);
  report_error(engine, 104010, true, {"x"});
  EXPECT_TRUE(engine.stop);
  EXPECT_EQ(engine.error_report->line, 9);  // file and line still follow the later report
  report_error(engine, 104010, false, {"x"});
  EXPECT_FALSE(engine.stop);  // a non-stopping report clears the flag
  EXPECT_EQ(dialogs.errors().size(), 1u);
  EXPECT_EQ(dialogs.errors()[0], kOutOfMemoryText);
}

// Each unit is a lead byte 0x83 and a trail byte 0x5C. 'A' plus 511 units is 1023 bytes; a 512th
// unit would end at byte 1025, so the cut falls before it and never between a lead and its trail.
TEST_F(ErrorReportTest, ReportsAreCappedOnACharacterBoundary) {
  load_texts({{500000, "A%s"}});
  std::string long_text;
  for (int i = 0; i < 800; ++i) long_text += "\x83\x5C";  // trail byte 0x5C, the backslash
  report_error_unlocated(engine, 500000, true, {long_text});
  const std::string& shown = dialogs.errors()[0];
  EXPECT_EQ(shown.size(), 1023u);  // 'A' and 511 whole characters: the 512th would end at 1025
  EXPECT_EQ(shown.substr(shown.size() - 2), "\x83\x5C");
}

// The echo writes "error", the number, a newline, then the text converted back from CP932 to UTF-8
// and another newline.
TEST_F(ErrorReportTest, HeadlessEchoPrintsTheNumberThenTheText) {
  HeadlessDialogs echo(true);
  engine.platform.dialogs = &echo;
  ::testing::internal::CaptureStderr();
  report_error_unlocated(engine, 100010, true);
  std::string out = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(out, "error 100010\n" + cp932_to_utf8(kOutOfMemoryText) + "\n");
}

// Values come as a pointer and a count. %u prints -1 as its 32-bit unsigned form, %*d takes the
// width 4 from the first value, %99999d is limited to 1024 characters in all, %.1s gives nothing
// because one byte would split a double-byte character, and a '%' that is the trail byte after
// 0x83 is copied as text.
TEST(ErrorFormat, PlaceholdersTakeTheValuesSafely) {
  struct Case {
    const char* format;
    std::vector<ErrorValue> values;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"%s and %d", {"abc", 12}, "abc and 12"},
      {"%i|%u|%x|%X|%c", {-3, -1, 255, 255, 65}, "-3|4294967295|ff|FF|A"},
      {"[%5d][%-5d][%05d][%+d]", {42, 42, 42, 42}, "[   42][42   ][00042][+42]"},
      {"[%6s][%-6s][%.2s]", {"ab", "ab", "abcdef"}, "[    ab][ab    ][ab]"},
      {"%.1s", {"\x83\x5C\x83\x5C"}, ""},               // precision never splits a character
      {"%.3s", {"\x83\x5C\x83\x5C"}, "\x83\x5C"},
      {"100%%", {}, "100%"},
      {"%s %s", {"only"}, "only "},                     // a missing value shows as nothing
      {"%d", {"text"}, "text"},                         // a text where a number is expected
      {"%s", {7}, "7"},                                 // a number where a text is expected
      {"%s", {"50%d%s%n"}, "50%d%s%n"},                 // a value is never a format
      {"%ld %lld %hd", {1, 2, 3}, "1 2 3"},              // length modifiers are ignored
      {"%f %p %n end", {1}, "%f %p %n end"},             // unknown placeholders stay as they are
      {"trailing %", {}, "trailing %"},
      {"%99999d", {1}, std::string(1023, ' ') + "1"},     // widths are clamped
      {"%*d", {4, 7}, "   7"},
      {"\x83\x25%d", {5}, "\x83\x25" "5"},              // a '%' trail byte is not a placeholder
      {"%c", {0}, ""},
  };
  // The format is streamed with each failure so the failing case can be identified.
  for (const Case& c : cases) {
    EXPECT_EQ(format_error_message(c.format, c.values.data(), c.values.size()), c.expected) << c.format;
  }
}

}  // namespace
}  // namespace mv
