/*
 * Tests the platform layer: CP932 and UTF-8 conversion that substitutes a replacement character
 * instead of failing, case-insensitive lookup of Windows-style paths on disk, the in-memory file
 * system behaving like a folder, and headless dialogs that record errors and answer scripted
 * questions.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/dialogs.h"
#include "platform/file_system.h"
#include "platform/text_codec.h"
#include "support/test_paths.h"

namespace mv {
namespace {

TEST(TextCodec, ConvertsBothWaysAndNeverFails) {
  EXPECT_EQ(cp932_to_utf8("\x83\x81\x83\x82\x83\x8A\x95\x73\x91\xAB"), "メモリ不足");
  EXPECT_EQ(utf8_to_cp932("メモリ不足"), "\x83\x81\x83\x82\x83\x8A\x95\x73\x91\xAB");
  EXPECT_EQ(cp932_to_utf8("a\\~"), "a\\~");
  EXPECT_EQ(cp932_to_utf8("\xF0\x40"), "\xEE\x80\x80");  // user-defined area F040 -> U+E000
  // A byte with no mapping becomes a single U+FFFD, and conversion carries on with the next byte.
  EXPECT_EQ(cp932_to_utf8("ab\xA0" "c"), "ab\xEF\xBF\xBD" "c");
  EXPECT_EQ(cp932_to_utf8("ab\x82"), "ab\xEF\xBF\xBD");  // truncated character at the end
  // A character CP932 lacks is one '?'; so is each byte that is no UTF-8 at all.
  EXPECT_EQ(utf8_to_cp932("a😀b한c"), "a?b?c");
  // A truncated UTF-8 sequence counts per byte: 0xFF, 0xE3 and 0x81 each become '?'.
  EXPECT_EQ(utf8_to_cp932("a\xFF\xE3\x81" "b"), "a???b");
}

TEST(DiskFileSystem, FindsWindowsNamesInAnyCase) {
  test::TempDir dir;
  std::filesystem::create_directories(dir / "mvbin");
  std::ofstream(dir / "mvbin/mvt00001.mbn") << "hello";
  std::filesystem::create_directories(dir / "folder.png");
  std::ofstream(dir / "ソフト.txt") << "x";

  DiskFileSystem fs(dir.path());
  // Backslashes and upper case resolve to the lowercase name on disk.
  auto f = fs.open_read("MVBIN\\MVT00001.MBN");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->size(), 5);
  char buf[8] = {};
  // Asking for 8 bytes returns only the 5 that the file holds.
  EXPECT_EQ(f->read(buf, 8), 5u);
  EXPECT_STREQ(buf, "hello");
  EXPECT_TRUE(fs.is_file("mvbin/Mvt00001.mbn"));
  EXPECT_FALSE(fs.is_file("folder.png"));  // a directory is not a file
  EXPECT_EQ(fs.open_read("folder.png"), nullptr);
  EXPECT_TRUE(fs.is_directory("Folder.PNG"));
  EXPECT_EQ(fs.open_read("mvbin\\missing.mbn"), nullptr);
  EXPECT_TRUE(fs.is_file("\x83\x5C\x83\x74\x83\x67.TXT"));  // "ソフト" in CP932

  EXPECT_TRUE(fs.write_file(".\\mvcfg.ini", "", 0));
  EXPECT_TRUE(std::filesystem::exists(dir / "mvcfg.ini"));
  EXPECT_TRUE(fs.remove_file("MVCFG.INI"));
  EXPECT_FALSE(std::filesystem::exists(dir / "mvcfg.ini"));
}

TEST(MemoryFileSystem, BehavesLikeAFolder) {
  MemoryFileSystem fs;
  // Adding the file also creates the implied mvbin directory, as is_directory shows below.
  fs.add_file("mvbin\\MVT.mbn", std::string_view("abc"));
  fs.add_directory("pac");
  EXPECT_TRUE(fs.is_file("MVBIN/mvt.MBN"));
  EXPECT_TRUE(fs.is_directory("mvbin"));
  EXPECT_TRUE(fs.is_directory("pac"));
  EXPECT_FALSE(fs.is_file("mvbin"));
  auto f = fs.open_read("mvbin\\mvt.mbn");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->size(), 3);
  // One open_read so far, so the count for this path is 1.
  EXPECT_EQ(fs.open_count("mvbin/mvt.mbn"), 1);
  // The listing reports the name in lower case, not as it was added.
  EXPECT_EQ(fs.list_directory("mvbin"), std::vector<std::string>{"mvt.mbn"});
}

TEST(HeadlessDialogs, RecordsReportsAndAnswersScriptedQuestions) {
  HeadlessDialogs d(false);
  d.show_error(104060, "\x83\x81");
  ASSERT_EQ(d.errors().size(), 1u);
  EXPECT_EQ(d.error_numbers(), std::vector<uint32_t>{104060});
  d.script_answers({Dialogs::Answer::no});
  // The scripted No is used first. With no scripted answer left, the next call returns Yes.
  EXPECT_EQ(d.ask_yes_no("q", "c", true), Dialogs::Answer::no);
  EXPECT_EQ(d.ask_yes_no("q", "c", true), Dialogs::Answer::yes);
}

}  // namespace
}  // namespace mv
