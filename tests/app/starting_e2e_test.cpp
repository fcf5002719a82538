// Starting and stopping the engine executable: the game's command line and start-up facts, a
// failure at each start-up step, the restart, and the error dialog's editor in a headless run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "support/process.h"
#include "support/test_paths.h"

namespace mv {
namespace {

namespace fsys = std::filesystem;
using test::RunResult;

// Every run is bounded: a start-up that hangs fails the test instead of the suite.
RunResult engine_run(const std::string& env, const std::string& arguments) {
  // timeout stops the engine after 60 seconds, and 2>&1 puts its error stream into the output the
  // checks search. env is a prefix through which a test can set or clear variables for the run.
  return test::run_shell(env + " timeout 60 " + test::app_dir() + "/mvengine " + arguments + " 2>&1");
}

// ASSERT_EQ in a void helper only returns from the helper, so the calling test goes on after a
// failed assembly.
void assemble(const test::TempDir& dir, const std::string& project, const std::string& main) {
  std::ofstream(dir / "game.mvp") << project << "script \"main.mvs\"\n";
  std::ofstream(dir / "main.mvs") << main;
  RunResult r = test::run_shell(test::tools_dir() + "/mvasm " + (dir / "game.mvp") + " -o " + (dir / "mvbin"));
  ASSERT_EQ(r.status, 0) << r.out;
}

// Returns the raw text between "[" and "]" of a variable's values, whatever its type, so text
// values keep their quotes. It returns "?" when the name is absent. The offset 11 is the length of
// the "values": [ key.
std::string integer(const std::string& json, const std::string& variable) {
  size_t at = json.find("\"" + variable + "\": ");
  if (at == std::string::npos) return "?";
  size_t values = json.find("\"values\": [", at);
  size_t end = json.find(']', values);
  return json.substr(values + 11, end - values - 11);
}

TEST(Starting, TheGameReadsItsCommandLineFolderAndStartFacts) {
  test::TempDir dir;
  assemble(dir, "title \"args\"\nsize 320 240\n", R"(
global int count = 0
global text first = ""
global text second = ""
global text program = ""
global text folder = ""
global int os = 0
global int graphics = 0
global int read_only = 9
global int year = 0
SYSTEM_START:
    count = $13
    program = $12[0]
    first = $12[1]
    second = $12[2]
    folder = $51
    os = $2
    graphics = $3
    read_only = $9
    year = $0[8]
    end_engine
)");
  // A settings file of the game's own, which the write probe must not touch.
  std::ofstream(dir / "mvcfg.ini", std::ios::binary) << "keep=1\r\n";
  const std::string dump = dir / "vars.json";
  // The folder is given with "/./" appended, and the expected $51 is the canonical path with one
  // trailing slash. The arguments after -- reach the game as two, with 'two words' kept as one
  // argument.
  RunResult r = engine_run("", "--headless --release --frames 5 --dump-vars " + dump + " " + dir.path() +
                                   "/./ -- one 'two words'");
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string json = test::read_file(dump);
  EXPECT_EQ(integer(json, "1000"), "2") << json;
  EXPECT_EQ(integer(json, "1001"), "\"one\"");
  EXPECT_EQ(integer(json, "1002"), "\"two words\"");
  EXPECT_NE(integer(json, "1003").find("mvengine"), std::string::npos);
  EXPECT_EQ(integer(json, "1004"), "\"" + fsys::canonical(dir.path()).string() + "/\"");
  EXPECT_EQ(integer(json, "1005"), "255");
  EXPECT_EQ(integer(json, "1006"), "9");
  EXPECT_EQ(integer(json, "1007"), "0");
  EXPECT_GE(std::stoi(integer(json, "1008")), 2024);
  // The settings file must be unchanged byte for byte, CRLF included.
  EXPECT_EQ(test::read_file(dir / "mvcfg.ini"), "keep=1\r\n");
}

// The cases are: a development-mode folder with only a title line, an empty mvbin in release mode,
// and an assembled game whose only label is OTHER, run without and then with sound 1. Each must
// end with status 1 and print its expected text.
TEST(Starting, AFailureAtEachStartStepIsReportedAndEndsTheRun) {
  struct Case {
    const char* what;
    const char* options;
    std::function<void(const test::TempDir&)> make;
    const char* expected;
  } cases[] = {
      {"no script compiler in development mode", "",
       [](const test::TempDir& d) { std::ofstream(d / "game.mvp") << "title \"x\"\n"; }, "error 100000"},
      {"no compiled configuration", "--release", [](const test::TempDir& d) { fsys::create_directory(d / "mvbin"); },
       "mvcfg.mbn"},
      {"no entry label", "--release",
       [](const test::TempDir& d) { assemble(d, "title \"x\"\n", "OTHER:\n    end_engine\n"); }, "SYSTEM_START"},
      // The sound device is open by then; its ticks and keep-alive sound are not started yet.
      {"no entry label with sound on", "--release",
       [](const test::TempDir& d) { assemble(d, "title \"x\"\nsound 1\n", "OTHER:\n    end_engine\n"); },
       "SYSTEM_START"},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    c.make(dir);
    // --frames 50 bounds any run that gets past start-up.
    RunResult r = engine_run("", std::string("--headless --frames 50 ") + c.options + " " + dir.path());
    EXPECT_EQ(r.status, 1) << c.what << "\n" << r.out;
    EXPECT_NE(r.out.find(c.expected), std::string::npos) << c.what << "\n" << r.out;
  }
}

TEST(Starting, EndWithRestartNamesTheRestartHeadless) {
  test::TempDir dir;
  assemble(dir, "title \"again\"\nsize 320 240\n", "SYSTEM_START:\n    end_engine restart = 1\n");
  // Arguments after -- still reach the game. Ending with restart = 1 gives status 0 and prints a
  // line that reads restart.
  RunResult r = engine_run("", "--headless --release " + dir.path() + " -- once");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("restart\n"), std::string::npos) << r.out;
}

TEST(Starting, AScriptErrorInDebugModeNamesTheEditorCommandHeadless) {
  test::TempDir dir;
  fsys::create_directories(dir / "system/MVCom");
  // The mvcom tool is linked under the game folder. Without it, development mode fails with error
  // 100000, as the first start-step case expects.
  fsys::create_symlink(test::tools_dir() + "/mvcom", dir / "system/MVCom/MVCom.exe");
  std::ofstream(dir / "game.mvp") << "title \"dev\"\nsize 320 240\ndebug 1\nscript \"main.mvs\"\n";
  // a has two cells, so a[7] fails on the script's fourth line, which the -Y=4 in the expected
  // line reflects.
  std::ofstream(dir / "main.mvs") << "global int a[2] = 0\nSYSTEM_START:\n    a[1] = 1\n    a[7] = 1\n    end_engine\n";
  // VISUAL names a program and EDITOR is set empty. The expected line names the VISUAL program
  // followed by the canonical source path.
  RunResult r = engine_run("VISUAL='/opt/editors/sakura.exe' EDITOR=", "--headless --frames 10 " + dir.path());
  EXPECT_EQ(r.status, 1) << r.out;
  const std::string source = fsys::canonical(dir / "main.mvs").string();
  EXPECT_NE(r.out.find("mvengine: editor: /opt/editors/sakura.exe " + source + " -Y=4\n"), std::string::npos)
      << r.out;
}

}  // namespace
}  // namespace mv
