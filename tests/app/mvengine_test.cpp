/*
 * Runs the mvengine executable against a script set built in memory. write_game writes a
 * ScriptSetDesc out as game files. query_game supplies a small set whose start script stores 1
 * into variable 1010 through the thread query command and then reaches opcode 90, where the run is
 * expected to fail with error 900050. Each test runs the engine headless and checks the exit
 * status, the printed report and the JSON variable dump. Together they cover the frame limit, a
 * run-time error, start-up failures, option checks, the fallback without a display, output to
 * standard output and the default game folder.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "script/thread_commands.h"
#include "support/process.h"
#include "support/script_set_fixture.h"
#include "support/test_paths.h"

namespace mv {
namespace {

using EB = mbn::ExpressionBuilder;

using test::read_file;
using test::run_engine;
using test::run_shell;
using test::RunResult;

// mvbin is created first because at least one written name, mvl.mbn, lies in it. Backslashes in
// the names become forward slashes so each file lands in its subfolder instead of in a file whose
// name contains a backslash.
void write_game(const test::TempDir& dir, const mbn::ScriptSetDesc& desc) {
  std::filesystem::create_directories(dir / "mvbin");
  for (const auto& [name, bytes] : mbn::write_script_set(desc)) {
    std::string rel = name;
    std::replace(rel.begin(), rel.end(), '\\', '/');
    // Binary mode keeps the bytes unchanged, and the size is cast to the signed count that
    // ostream::write takes.
    std::ofstream(dir / rel, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
  }
}

// A game whose SYSTEM asks whether it exists itself (storing 1 into variable 1010), then meets an
// opcode without a command. Its declarations cover every type, with arrays.
mbn::ScriptSetDesc query_game() {
  mbn::ScriptSetDesc d = test::small_script_set();
  // The commands table is grown until index kThreadQueryCommand exists. Any entries added before
  // it stay default.
  d.commands.commands.resize(kThreadQueryCommand + 1);
  mbn::CommandDesc& q = d.commands.commands[kThreadQueryCommand];
  q.name = "thread_query";
  q.arguments.resize(4);
  q.arguments[0].evaluation_class = 1;
  mbn::CodeBuilder b;
  // Argument 2 is a reference to variable 1010, which receives the answer, and argument 3 is the
  // integer 1.
  b.instruction(kThreadQueryCommand, 1, {b.argument(2, EB().reference(1010).bytes()), b.argument(3, EB().integer(1).bytes())});
  b.instruction(90, 2, {});
  d.images[0] = {b.code(), b.expressions()};
  // The variable count is set to 1010 so that it covers the largest declared id.
  d.header.highest_variable = 1010;
  // The type field maps as the dump shows: 1 is integer, 2 is real and 3 is text. The initial
  // value fills every cell, so -3 fills the four cells of the 2 by 2 array, 0.1 the three reals,
  // and the text both cells of 1003.
  d.declarations = {
      {1, 0, 1000, 1, {2, 2}, -3, 0, {}},
      {1, 0, 1001, 2, {3}, 0, 0.1, {}},
      {1, 0, 1002, 2, {}, 0, INFINITY, {}},
      {1, 0, 1003, 3, {2}, 0, 0, EB().text("\x93\xfa\"\\").bytes()},
      {1, 0, 1010, 1, {}, 0, 0, {}},
  };
  return d;
}

// With --frames 0 the run ends at the frame limit before the script runs. So 1010 keeps its
// declared 0 while every other variable shows its initial value.
TEST(Mvengine, DumpsEveryDeclaredVariableAtTheFrameLimit) {
  test::TempDir dir;
  write_game(dir, query_game());
  std::string dump = dir / "vars.json";
  RunResult r = run_engine("--headless --release --frames 0 --dump-vars " + dump + " " + dir.path());
  EXPECT_EQ(r.status, 0) << r.out;
  std::string json = read_file(dump);
  // rfind at position 0 checks that the dump starts with this prefix.
  EXPECT_EQ(json.rfind("{\"end\": \"frames\", \"frames\": 0, \"variables\": {", 0), 0u) << json;
  // An infinite real is written as null, and 0.1 is written with 17 significant digits so that it
  // reads back as the same double. In the text entry the quote and the backslash appear
  // JSON-escaped.
  for (const char* expected : {
           "\"1000\": {\"type\": \"integer\", \"dims\": [2, 2], \"values\": [-3, -3, -3, -3]}",
           "\"1001\": {\"type\": \"real\", \"dims\": [3], \"values\": [0.10000000000000001, 0.10000000000000001, "
           "0.10000000000000001]}",
           "\"1002\": {\"type\": \"real\", \"dims\": [], \"values\": [null]}",
           "\"1003\": {\"type\": \"text\", \"dims\": [2], \"values\": [\"\xe6\x97\xa5\\\"\\\\\", \"\xe6\x97\xa5\\\"\\\\\"]}",
           "\"1010\": {\"type\": \"integer\", \"dims\": [], \"values\": [0]}",
       })
    EXPECT_NE(json.find(expected), std::string::npos) << expected << "\n" << json;
}

// Ten frames let the script run. 1010 becomes 1 before opcode 90 raises the error in the first
// frame, and the dump still records that 1 under end "error".
TEST(Mvengine, AnErrorStopsTheRunWithStatusOneAfterTheScriptRan) {
  test::TempDir dir;
  write_game(dir, query_game());
  std::string dump = dir / "vars.json";
  RunResult r = run_engine("--headless --release --frames 10 --dump-vars " + dump + " " + dir.path());
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("error 900050"), std::string::npos) << r.out;
  std::string json = read_file(dump);
  EXPECT_EQ(json.rfind("{\"end\": \"error\", \"frames\": 1,", 0), 0u) << json;
  EXPECT_NE(json.find("\"1010\": {\"type\": \"integer\", \"dims\": [], \"values\": [1]}"), std::string::npos) << json;
}

// Each case spoils one part of an otherwise valid game. It expects status 1, its error code, and a
// dump written with end "error" after 0 frames.
TEST(Mvengine, StartUpFailuresEndWithStatusOneAndTheReport) {
  struct Case {
    const char* what;
    void (*spoil)(mbn::ScriptSetDesc&);
    const char* line;
  };
  // The second case keeps only a label called START, so there is no SYSTEM_START. The third keeps
  // SYSTEM_START but sets one of its fields to 5. The set holds only 2 scripts (see the --list
  // case), and the test expects 104060 for it.
  const Case cases[] = {
      {"header version 288", [](mbn::ScriptSetDesc& d) { d.header.version = 288; }, "error 105000"},
      {"no entry label", [](mbn::ScriptSetDesc& d) { d.labels = {{"START", 0, 0, 0, 0, {}}}; }, "error 108180"},
      {"entry script missing", [](mbn::ScriptSetDesc& d) { d.labels = {{"SYSTEM_START", 0, 5, 0, 0, {}}}; },
       "error 104060"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    mbn::ScriptSetDesc desc = query_game();
    c.spoil(desc);
    write_game(dir, desc);
    std::string dump = dir / "vars.json";
    RunResult r = run_engine("--headless --release --dump-vars " + dump + " " + dir.path());
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find(c.line), std::string::npos) << r.out;
    EXPECT_EQ(read_file(dump).rfind("{\"end\": \"error\", \"frames\": 0,", 0), 0u);
  }
  // A missing file is named in the report.
  test::TempDir dir;
  write_game(dir, query_game());
  // The file is removed after the game is written. The code, 104060, is the same as for the bad
  // label, so the file-name check below is what tells the two failures apart.
  std::filesystem::remove(dir / "mvbin/mvl.mbn");
  RunResult r = run_engine("--headless --release " + dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("error 104060"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("mvl.mbn"), std::string::npos) << r.out;
}

// Usage errors end with status 2, while --help, --version and --list end with 0. The --scale,
// --present gl, --click-every and --list cases also name a valid folder, so only the option under
// test can fail. --scale 0 and 9 lie just outside the accepted range of 1 to 8.
TEST(Mvengine, CommandLineStatuses) {
  test::TempDir dir;
  write_game(dir, query_game());
  struct Case {
    std::string args;
    int status;
    const char* output;
  };
  const Case cases[] = {
      {"--bogus", 2, "unknown option --bogus"},
      {"--headless --frames", 2, "--frames needs a value"},
      {"--headless --frames ten", 2, "whole number"},
      {"--headless a b", 2, "only one game folder"},
      {"--help", 0, "usage: mvengine [options] [GAME_DIR]"},
      {"--version", 0, "mvengine "},
      {"--scale 0 " + dir.path(), 2, "--scale needs a whole number from 1 to 8"},
      {"--scale 9 " + dir.path(), 2, "--scale needs a whole number from 1 to 8"},
      {"--present gl " + dir.path(), 2, "--present takes surface or renderer"},
      {"--present", 2, "--present needs a value"},
      {"--click-every 0 " + dir.path(), 2, "--click-every needs a whole number of frames from 1 up"},
      {"--list " + dir.path(), 0, "scripts: 2"},
      {"--dump-vars - --screenshot - " + dir.path(), 2, "cannot both write to standard output"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    RunResult r = run_engine(c.args);
    EXPECT_EQ(r.status, c.status) << r.out;
    EXPECT_NE(r.out.find(c.output), std::string::npos) << r.out;
  }
}

// Without --headless and without a display the engine says so and runs headless all the same.
TEST(Mvengine, WithoutADisplayRunsHeadless) {
  test::TempDir dir;
  write_game(dir, query_game());
  std::string dump = dir / "vars.json";
  // env -u clears both display variables, and 2>&1 brings the notice into the captured output. A
  // dump value of 1 shows the script still ran.
  RunResult r = run_shell("env -u DISPLAY -u WAYLAND_DISPLAY " + test::app_dir() + "/mvengine --release --frames 3 --scale 2 --present renderer --dump-vars " + dump + " " + dir.path() + " 2>&1");
  EXPECT_NE(r.out.find("no display: running headless"), std::string::npos) << r.out;
  EXPECT_NE(read_file(dump).find("\"values\": [1]"), std::string::npos)
      << read_file(dump);
}

// "-" is standard output: what was written to a redirected output before stays in front.
TEST(Mvengine, DashWritesTheDumpOrTheScreenshotToStandardOutput) {
  test::TempDir dir;
  write_game(dir, query_game());
  const std::string run = test::app_dir() + "/mvengine --headless --release --frames 0 ";
  // The echo and the engine write to the same redirected stream. The prefix check requires the
  // dump to follow the echoed line, not to replace it.
  RunResult r = run_shell("(echo built; " + run + "--dump-vars - " + dir.path() + ") > " + dir / "log.txt");
  EXPECT_EQ(r.status, 0) << r.out;
  std::string log = read_file(dir / "log.txt");
  EXPECT_EQ(log.rfind("built\n{\"end\": \"frames\", \"frames\": 0, \"variables\": {", 0), 0u) << log;

  ASSERT_EQ(run_shell(run + "--screenshot " + dir / "file.png" + " " + dir.path()).status, 0);
  // The screenshot written to standard output must equal the file screenshot byte for byte, and
  // the file must begin with the eight-byte PNG signature.
  ASSERT_EQ(run_shell("(" + run + "--screenshot - " + dir.path() + ") > " + dir / "piped.png").status, 0);
  std::string png = read_file(dir / "file.png");
  EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_EQ(read_file(dir / "piped.png"), png);
}

TEST(Mvengine, RunsInTheCurrentFolderByDefault) {
  test::TempDir dir;
  write_game(dir, query_game());
  // With no folder argument the engine runs the game in the working directory, and the relative
  // dump path lands there as well.
  RunResult r = run_shell("cd " + dir.path() + " && " + test::app_dir() + "/mvengine --headless --release --frames 0 --dump-vars vars.json");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(read_file(dir / "vars.json").find("\"1010\""), std::string::npos);
}

}  // namespace
}  // namespace mv
