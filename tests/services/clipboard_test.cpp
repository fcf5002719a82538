// The clipboard commands over the in-memory clipboard: what command 5 keeps of a long text, the
// conversions both ways, and a read that finds no text.
#include <gtest/gtest.h>

#include <string>

#include "platform/clipboard.h"
#include "platform/text_codec.h"
#include "save/save_game.h"
#include "services/clipboard_commands.h"

namespace mv {
namespace {

// Concatenates n copies of s to build long clipboard texts.
std::string repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(ClipboardText, KeepsTheCharactersOfTheFirst1024BytesWithoutControlBytes) {
  const std::string a = utf8_to_cp932("あ");
  // Only the first 1024 bytes count. 204 copies of "abc\r\n" fill 1020 bytes and "abc\r" the rest,
  // so dropping the control bytes leaves 204 * 3 + 3 = 615 bytes, 205 copies of "abc". After 1023
  // single bytes a two-byte character would need 1025 and is dropped; after 1022 it ends at
  // exactly 1024 and stays.
  const struct {
    const char* what;
    std::string clipboard;
    std::string kept;
  } cases[] = {
      {"2000 bytes with line breaks and tabs", repeat("abc\r\n", 399) + "ab\tc\n", repeat("abc", 205)},
      {"a character across byte 1024 is dropped", std::string(1023, 'a') + a + "b", std::string(1023, 'a')},
      {"a character ending at byte 1024 is kept", std::string(1022, 'a') + a + "b", std::string(1022, 'a') + a},
      {"a trail byte that looks like a control byte stays", "\x81\x1f" "c", "\x81\x1f" "c"},
      {"the text ends at a zero byte", std::string("ab\0cd", 5), "ab"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(clipboard_text_for_script(c.clipboard), c.kept) << c.what;
}

class ClipboardGame : public ::testing::Test {
 protected:
  // By default: reads the clipboard, copies a text with a tab and reads it back.
  test::SaveGame& start(Clipboard* clipboard, const std::string& commands = R"(
    read_clipboard read = 1, result = got
    step = 1
    copy_to_clipboard copy = 1, text = "コピー\t1"
    read_clipboard read = 1, result = got
    step = 2
    end_engine
)") {
    // The tests read got back as text 1000 and step as integer 1001. got starts as "keep", so a
    // read that stores nothing shows.
    game = std::make_unique<test::SaveGame>(files, "global text got = \"keep\"\nglobal int step = 0\nSYSTEM_START:" +
                                                       commands);
    game->engine.platform.clipboard = clipboard;
    return *game;
  }
  MemoryFileSystem files;
  std::unique_ptr<test::SaveGame> game;
};

TEST_F(ClipboardGame, AReadWithoutTextYieldsAndLeavesTheVariable) {
  MemoryClipboard clipboard;
  test::SaveGame& g = start(&clipboard);
  // One step stops at the first read, which yields because the clipboard holds no text.
  g.run(1);
  EXPECT_EQ(g.integer(1001), 0) << "the context yields at the read";
  EXPECT_EQ(g.text(1000), "keep");
  g.run();
  EXPECT_EQ(g.integer(1001), 2);
  // Copied as UTF-8, read back as CP932 without the tab.
  EXPECT_EQ(clipboard.text().value_or("<none>"), "コピー\t1");
  EXPECT_EQ(g.text(1000), utf8_to_cp932("コピー1"));
}

TEST_F(ClipboardGame, CharactersCp932LacksReadAsQuestionMarks) {
  MemoryClipboard clipboard;
  // The emoji has no CP932 form and reads as '?'.
  clipboard.set_text("a😀b");
  test::SaveGame& g = start(&clipboard, "\n    read_clipboard read = 1, result = got\n    step = 1\n");
  g.run(1);
  EXPECT_EQ(g.integer(1001), 1);
  EXPECT_EQ(g.text(1000), "a?b");
}

TEST_F(ClipboardGame, WithoutAClipboardNothingIsEverRead) {
  test::SaveGame& g = start(nullptr);
  // Two single steps bring step to 1 while got stays "keep".
  g.run(1);
  g.run(1);
  EXPECT_EQ(g.integer(1001), 1);
  g.run();
  EXPECT_EQ(g.integer(1001), 2);
  EXPECT_EQ(g.text(1000), "keep");
}

}  // namespace
}  // namespace mv
