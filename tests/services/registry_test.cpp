// The registry store: the export format's parts, and command 53 over a player's file and a game
// folder's file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/text_codec.h"
#include "save/save_game.h"
#include "services/registry_file.h"
#include "support/test_paths.h"

namespace mv {
namespace {

// The same text as the editor's default export encoding: UTF-16LE behind a byte-order mark
// (the test texts stay in the basic plane).
std::string utf16le_with_bom(std::string_view utf8) {
  // Starts with the bytes FF FE; each code point is then written low byte first as a single 16-bit
  // unit.
  std::string out = "\xFF\xFE";
  for (size_t i = 0; i < utf8.size();) {
    const uint8_t b = uint8_t(utf8[i]);
    uint32_t c = b;
    size_t n = 1;
    // A lead byte of 0xE0 or more opens a three-byte sequence keeping its low four bits, 0xC0 or
    // more a two-byte one keeping five; lower bytes are taken whole. For example, C3 A9 gives
    // (0x03 << 6) | 0x29 = 0xE9, written as E9 00.
    if (b >= 0xE0) c = b & 0x0F, n = 3;
    else if (b >= 0xC0) c = b & 0x1F, n = 2;
    // Each continuation byte adds its low six bits below what has been collected.
    for (size_t k = 1; k < n; ++k) c = c << 6 | (uint8_t(utf8[i + k]) & 0x3F);
    i += n;
    out.push_back(char(c & 0xFF));
    out.push_back(char(c >> 8));
  }
  return out;
}

std::vector<uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

// Exercises every value form the parser must handle: the default value "@", a text, a dword, a hex
// list continued onto a second line by a trailing backslash, escaped quotes and backslashes, a
// malformed dword, a comment, a deleted key with a value under it, and a second root with hex(b).
const char kExport[] =
    "Windows Registry Editor Version 5.00\r\n"
    "\r\n"
    "[HKEY_CURRENT_USER\\Software\\Maker\\Game]\r\n"
    "@=\"既定\"\r\n"
    "\"Title\"=\"タイトル\"\r\n"
    "\"Count\"=dword:00414243\r\n"
    "\"Blob\"=hex:68,69,00,\\\r\n"
    "  6a\r\n"
    "\"Path\"=\"C:\\\\Games\\\\\\\"x\\\"\"\r\n"
    "\"Broken\"=dword:xyz\r\n"
    "; a comment\r\n"
    "[-HKEY_CURRENT_USER\\Software\\Gone]\r\n"
    "\"Lost\"=\"no\"\r\n"
    "[HKEY_LOCAL_MACHINE\\Software\\Maker]\r\n"
    "\"Raw\"=hex(b):01,00,00,00,00,00,00,00\r\n";

TEST(RegistryFile, ReadsTheExportFormatInBothEncodings) {
  // The same export as plain UTF-8, as UTF-16LE with a byte-order mark, and as UTF-8 with a
  // byte-order mark must all parse alike.
  for (const std::string& file : {std::string(kExport), utf16le_with_bom(kExport), "\xEF\xBB\xBF" + std::string(kExport)}) {
    const RegistryFile r = parse_registry_file(file);
    // The lookup path is in mixed case, so key matching must ignore case.
    const auto* game = r.find_key("hkey_current_user\\SOFTWARE\\maker\\GAME");
    ASSERT_NE(game, nullptr);
    // Value names are stored lowercased and texts as CP932 with a terminating zero; the dword is
    // little-endian (00414243 gives 43 42 41 00); the continued hex line is joined; the malformed
    // dword is dropped.
    const std::map<std::string, std::vector<uint8_t>> expected = {
        {"", bytes(utf8_to_cp932("既定") + '\0')},
        {"title", bytes(utf8_to_cp932("タイトル") + '\0')},
        {"count", {0x43, 0x42, 0x41, 0x00}},
        {"blob", {0x68, 0x69, 0x00, 0x6a}},
        {"path", bytes(std::string("C:\\Games\\\"x\"") + '\0')},
    };
    EXPECT_EQ(*game, expected);
    // A key written as [-...] yields no key, and the exact match above shows its "Lost" value did
    // not fall into the previous key either.
    EXPECT_EQ(r.find_key("HKEY_CURRENT_USER\\Software\\Gone"), nullptr);
    const auto* machine = r.find_key("HKEY_LOCAL_MACHINE\\Software\\Maker");
    ASSERT_NE(machine, nullptr);
    // hex(b) is kept as raw bytes, in the order written.
    EXPECT_EQ(machine->at("raw"), (std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 0, 0}));
  }
}

TEST(RegistryFile, DamagedInputLosesOnlyItsLines) {
  // A value before any key, an unclosed key header, a name without its closing quote, an
  // unterminated text, a bad hex digit and stray bytes must each be skipped without affecting the
  // lines around them.
  const RegistryFile r = parse_registry_file(
      "\"Early\"=\"no key yet\"\n[HKEY_USERS\\K\n[HKEY_USERS\\K]\n\"Open=\"x\n\"A\"=\"unterminated\n"
      "\"B\"=hex:1,zz\n\"C\"=\"ok\"\n\xFF\xFE\x00\n");
  // Only the closed header creates a key; the unclosed one adds nothing.
  ASSERT_EQ(r.keys.size(), 1u);
  const auto* k = r.find_key("HKEY_USERS\\K");
  ASSERT_NE(k, nullptr);
  ASSERT_EQ(k->size(), 1u);
  EXPECT_EQ(k->at("c"), bytes(std::string("ok") + '\0'));
}

// Runs command 53 once with the player's file in a folder of its own (as XDG_CONFIG_HOME) and
// the game's file in the game folder.
class RegistryGame : public ::testing::Test {
 protected:
  RegistryGame() {
    const char* old = std::getenv("XDG_CONFIG_HOME");
    if (old) saved_config = old;
    // The player's file is looked up under XDG_CONFIG_HOME/mvengine, so the variable is pointed at
    // the temporary folder and its old value kept for the destructor.
    setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    std::filesystem::create_directories(config / "mvengine");
    std::ofstream(config / "mvengine/registry.reg", std::ios::binary) << utf16le_with_bom(
        "Windows Registry Editor Version 5.00\r\n\r\n"
        "[HKEY_CURRENT_USER\\Software\\Maker\\Game]\r\n"
        "\"Who\"=\"player\"\r\n");
    std::string game_file = kExport;
    // A second section for the same key: "Who" here must lose to the player's file, while
    // "OnlyGame" exists only in this file.
    game_file += "[HKEY_CURRENT_USER\\Software\\Maker\\Game]\n\"Who\"=\"game\"\n\"OnlyGame\"=\"g\"\n";
    // 1023 characters plus the terminator exactly fill a 1024-byte read; 1024 characters overflow
    // it.
    game_file += "\"Big\"=\"" + std::string(1023, 'b') + "\"\n\"Huge\"=\"" + std::string(1024, 'h') + "\"\n";
    // A hex value with no zero byte tests a read that ends without a terminator.
    game_file += "\"NoZero\"=hex:41,42\n";
    files.add_file("registry.reg", game_file);
  }
  ~RegistryGame() override {
    // Restores the variable, or removes it if it was unset, so later tests see the original
    // environment.
    if (saved_config) setenv("XDG_CONFIG_HOME", saved_config->c_str(), 1);
    else unsetenv("XDG_CONFIG_HOME");
  }

  test::TempDir config;
  std::optional<std::string> saved_config;
  MemoryFileSystem files;
};

TEST_F(RegistryGame, ReadsValuesIntoVariables) {
  // Doubled backslashes because the script's string literal unescapes them into single ones.
  const std::string game = "HKEY_CURRENT_USER\\\\Software\\\\Maker\\\\Game";
  const struct {
    const char* what;
    std::string key;         // as written in the script (escaped)
    std::string name;        // empty: no value name argument
    bool integer;            // an integer variable holding 7, else a text holding "init"
    std::string value;       // the variable afterwards (text, or the integer in decimal)
    const char* message;     // the box shown, if any
  } cases[] = {
      {"the default value", game, "", false, "既定", nullptr},
      {"a text", game, "Title", false, "タイトル", nullptr},
      {"dword bytes up to the first zero", game, "Count", false, "CBA", nullptr},
      {"hex bytes up to the first zero", game, "Blob", false, "hi", nullptr},
      {"hex bytes without a zero end with them", game, "NoZero", false, "AB", nullptr},
      {"escapes", game, "Path", false, "C:\\Games\\\"x\"", nullptr},
      {"key and name in other cases", "HKEY_CURRENT_USER\\\\software\\\\MAKER\\\\game", "TITLE", false, "タイトル", nullptr},
      {"the player's file first", game, "Who", false, "player", nullptr},
      {"then the game's file", game, "OnlyGame", false, "g", nullptr},
      {"slashes after the root", "HKEY_CURRENT_USER/Software/Maker/Game", "Title", false, "タイトル", nullptr},
      {"1023 characters and the terminator fill the buffer", game, "Big", false, std::string(1023, 'b'), nullptr},
      {"one more does not fit", game, "Huge", false, "", "RegQueryValueEx Error1."},
      {"an unknown root does nothing", "HKEY_NOWHERE\\\\Software", "Title", false, "init", nullptr},
      {"a missing key clears", "HKEY_CURRENT_USER\\\\Software\\\\None", "Title", false, "", "Registry Open Error."},
      {"a missing value clears", game, "Nope", false, "", "RegQueryValueEx Error1."},
      {"an integer variable keeps its value", game, "Title", true, "7", nullptr},
      {"an integer variable is cleared on failure", game, "Nope", true, "0", "RegQueryValueEx Error1."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // An integer variable starts at 7 and a text at "init", so the cases can tell unchanged, set
    // and cleared apart.
    std::string source = c.integer ? "global int v = 7\n" : "global text v = \"init\"\n";
    source += "SYSTEM_START:\n    read_registry key = \"" + c.key + "\", ";
    if (!c.name.empty()) source += "value_name = \"" + c.name + "\", ";
    source += "result = v\n    end_engine\n";
    // A fresh game per case keeps the dialog messages and variables of one case out of the next.
    test::SaveGame g(files, source);
    g.run();
    EXPECT_TRUE(g.errors().empty());
    if (c.integer) EXPECT_EQ(std::to_string(g.integer(1000)), c.value);
    else EXPECT_EQ(g.text(1000), utf8_to_cp932(c.value));
    if (c.message) EXPECT_EQ(g.dialogs.messages(), std::vector<std::string>{c.message});
    else EXPECT_TRUE(g.dialogs.messages().empty());
  }
}

}  // namespace
}  // namespace mv
