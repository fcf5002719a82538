// Command 52 against a plug-in built with the tests (services/plugin/test_plugin.c), copied into a
// game folder on disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "host/engine_window.h"
#include "platform/text_codec.h"
#include "save/save_game.h"
#include "services/plugin_call.h"
#include "support/process.h"
#include "support/test_paths.h"

namespace mv {
namespace {

namespace fs = std::filesystem;

// ".dll" is appended unless the name already ends in it, in any case ("Tools.DLL" is kept). In the
// file name that ending becomes ".so", and the stem keeps its case and any backslash. "a.dl" does
// not match, so it becomes "a.dl.dll". An empty name gives ".dll".
TEST(PluginNames, DllIsAppendedThenStandsForTheSharedLibrary) {
  const struct {
    const char* name;
    const char* game_name;
    const char* file;
  } cases[] = {
      {"tools", "tools.dll", "tools.so"},
      {"Tools.DLL", "Tools.DLL", "Tools.so"},
      {"sub\\x.dll", "sub\\x.dll", "sub\\x.so"},
      {"a.dl", "a.dl.dll", "a.dl.so"},
      {"", ".dll", ".so"},
  };
  for (const auto& c : cases) {
    const PluginFileName n = plugin_file_name(c.name);
    EXPECT_EQ(n.game_name, c.game_name) << c.name;
    EXPECT_EQ(n.file, c.file) << c.name;
  }
}

// The input is limited to 4095 bytes. "aa" plus 2500 two-byte characters is 5002 bytes. The
// character starting at byte 4094 would end at byte 4096, so it is dropped, leaving 4094. With one
// leading "a", a character ends exactly at 4095, which fits. Single-byte text is simply cut at
// 4095.
TEST(PluginInput, IsCutAt4095BytesOnACharacterBoundary) {
  const std::string a = utf8_to_cp932("あ");
  std::string two_then_kana = "aa";
  for (int i = 0; i < 2500; ++i) two_then_kana += a;
  EXPECT_EQ(plugin_input(two_then_kana).size(), 4094u) << "the character across byte 4095 is left out";
  EXPECT_EQ(plugin_input("a" + two_then_kana.substr(2)).size(), 4095u);
  EXPECT_EQ(plugin_input(std::string(5000, 'z')), std::string(4095, 'z'));
  EXPECT_EQ(plugin_input("short"), "short");
}

class PluginGame : public ::testing::Test {
 protected:
  // `dir` is declared before `files`, so the folder exists when `files` is built on its path.
  PluginGame() : files(dir.path()) {}
  // Copies the built test plug-in into the game folder under the given name, replacing any earlier
  // copy.
  void install_plugin(const std::string& name) {
    fs::copy_file(MV_TEST_PLUGIN, dir / name, fs::copy_options::overwrite_existing);
  }
  test::TempDir dir;
  DiskFileSystem files;
};

TEST_F(PluginGame, CallsTheFirstLibraryWithTheConvention) {
  // The installed file is "Helper.so", yet the script's lowercase "helper" is expected to reach
  // it.
  install_plugin("Helper.so");
  test::SaveGame g(files, R"(
global int r1 = 0
global text o1 = ""
global int r2 = 0
global text o2 = ""
global int r3 = 5
global text o3 = "keep"
global int r4 = 0
global text o4 = ""
global int r5 = 0
global int r6 = 0
global text long = "aa"
SYSTEM_START:
    loop 2500
        long += "あ"
    end
    call_dll dll = "helper", function = "echo", parameter = 0x700000005, input = "こんにちは", result = r1, output = o1
    call_dll dll = "other.dll", function = "echo", parameter = -1, result = r2, output = o2
    call_dll dll = "other", function = "missing", input = "x", result = r3, output = o3
    call_dll dll = "helper", function = "fill", result = r4, output = o4
    call_dll dll = "helper", function = "measure", input = long, result = r5
    call_dll dll = "helper", function = "window_handle", result = r6
    end_engine
)");
  // Globals are numbered from 1000 in declaration order: r1 1000, o1 1001, r2 1002, o2 1003, r3
  // 1004, o3 1005, r4 1006, o4 1007, r5 1008, r6 1009.
  g.run();
  EXPECT_TRUE(g.errors().empty());
  // 0x700000005 splits into a high half of 7 and a low half of 5. `echo` returns 7 × 1000000 + 5.
  EXPECT_EQ(g.integer(1000), 7000005) << "the parameter's high half, then its low half";
  EXPECT_EQ(g.text(1001), utf8_to_cp932("in:こんにちは"));
  // -1 gives 0xFFFFFFFF in both halves. The call reaches the plug-in even though "other.dll" was
  // never installed.
  EXPECT_EQ(g.integer(1002), 4294967295LL * 1000000 + 4294967295LL) << "another name calls the first library";
  EXPECT_EQ(g.text(1003), "in:");
  // r3 began at 5 and o3 at "keep". A missing function still overwrites both, with 0 and "".
  EXPECT_EQ(g.integer(1004), 0) << "a missing function gives 0";
  EXPECT_EQ(g.text(1005), "");
  // `fill` writes no terminating zero, so the engine reads exactly the buffer's 4096 bytes.
  EXPECT_EQ(g.text(1007), std::string(4096, 'x')) << "a full output buffer is read up to its end";
  // `measure` returns strlen + result × 100000. So 4094 shows both the cut input and a result that
  // started at 0.
  EXPECT_EQ(g.integer(1008), 4094) << "the input is cut on a character boundary; the result starts at 0";
  EXPECT_EQ(g.integer(1009), int64_t(g.engine.windows->windows[0].handle));
  EXPECT_TRUE(g.dialogs.messages().empty());
}

// Each name is one way out of the game folder or none at all: a symlink pointing outside, a
// missing file, an absolute path, and a "../" path.
TEST_F(PluginGame, ALibraryOutsideTheGameFolderIsNotFound) {
  test::TempDir elsewhere;
  fs::copy_file(MV_TEST_PLUGIN, elsewhere / "out.so");
  fs::create_symlink(elsewhere / "out.so", dir / "link.so");
  for (const std::string& name : {std::string("link"), std::string("absent"), elsewhere / "out",
                                  std::string("../") + fs::path(elsewhere.path()).filename().string() + "/out"}) {
    SCOPED_TRACE(name);
    test::SaveGame g(files, R"(
global int step = 0
SYSTEM_START:
    call_dll dll = ")" + name + R"(", function = "echo"
    step = 1
    end_engine
)");
    g.run();
    // The engine stops at the failed call, so `step` is never set to 1.
    EXPECT_TRUE(g.engine.stop);
    EXPECT_EQ(g.integer(1000), 0);
    // Exactly one message is shown: the name with ".dll" appended, then the not-found text.
    EXPECT_EQ(g.dialogs.messages(),
              std::vector<std::string>{utf8_to_cp932(name + ".dll ファイルが見つかりませんでした。")});
  }
}

TEST_F(PluginGame, ACopyOnTheLibraryPathIsNeverLoaded) {
  test::TempDir library_path;
  fs::copy_file(MV_TEST_PLUGIN, library_path / "helper.so");
  fs::copy_file(MV_TEST_PLUGIN, library_path / "helper.dll");
  {
    test::SaveGame g(files, R"(
global int r = 0
SYSTEM_START:
    call_dll dll = "helper", function = "echo", parameter = 3, result = r
    end_engine
)");
  }
  const std::string dump = dir / "vars.json";
  // Both the current directory and LD_LIBRARY_PATH point at the copies, and neither may be used to
  // find the library.
  test::RunResult r = test::run_shell("cd " + library_path.path() + " && LD_LIBRARY_PATH=" + library_path.path() + " " +
                                      test::app_dir() + "/mvengine --headless --release --frames 5 --dump-vars " + dump +
                                      " " + dir.path());
  EXPECT_NE(r.out.find("helper.dll ファイルが見つかりませんでした。"), std::string::npos) << r.out;
  // `echo` with parameter 3 would return 3, so the dump must not contain "[3]".
  EXPECT_EQ(test::read_file(dump).find("[3]"), std::string::npos) << test::read_file(dump);
}

}  // namespace
}  // namespace mv
