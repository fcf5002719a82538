// Development mode end to end: the engine starts the assembler as its script compiler, receives
// the compiled files through the shared areas and runs the structured statements of the source.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/process.h"
#include "support/test_paths.h"

namespace mv {
namespace {

namespace fsys = std::filesystem;

using test::read_file;
using test::run_shell;
using test::RunResult;

// A game folder holding sources only, with the assembler installed as its compiler.
void write_dev_game(const test::TempDir& dir, const std::string& main_source) {
  // The assembler is installed as the game's compiler through a symlink at system/MVCom/MVCom.exe.
  fsys::create_directories(dir / "system/MVCom");
  fsys::create_symlink(test::tools_dir() + "/mvcom", dir / "system/MVCom/MVCom.exe");
  // The project lists both scripts, so main.mvs can call the label defined in sub.mvs.
  std::ofstream(dir / "game.mvp") << "title \"dev\"\nsize 320 240\nscript \"main.mvs\"\nscript \"sub.mvs\"\n";
  std::ofstream(dir / "main.mvs") << main_source;
  // twice doubles each argument only when the first is over 20; main passes 21, 1.25 and "ab", so
  // it expects 42, 2.5 and "ab!".
  std::ofstream(dir / "sub.mvs") << R"(
twice:
    if arg_int[1] > 20
        return arg_int[1] * 2, arg_real[2] * 2.0, arg_text[3] + "!"
    end
    return 0, 0.0, "small"
)";
}

TEST(DevelopmentMode, CompilesThroughTheLinkAndRunsEveryLoweringPattern) {
  test::TempDir dir;
  write_dev_game(dir, R"(
global int chain = 0
global int pairs = 0
global int counted = 0
global int r_int = 0
global real r_real = 0.0
global text r_text = ""

SYSTEM_START:
    var int k = 0
    while k < 3
        if k == 0
            chain = chain * 10 + 1
        elif k == 1
            chain = chain * 10 + 2
        else
            chain = chain * 10 + 3
        end
        k += 1
    end
    var int a = 0
    while a < 10
        var int b = 0
        while b < 10
            if a * b == 12
                break 2
            end
            pairs += 1
            b += 1
        end
        a += 1
    end
    loop 4
        counted += loop_count
    end
    call twice(21, 1.25, "ab")
    r_int = ret_int[1]
    r_real = ret_real[2]
    r_text = ret_text[3]
    end_engine
)");
  std::string dump = dir / "vars.json";
  // Without --release the engine builds the game from its sources before running it.
  RunResult r = run_shell(test::app_dir() + "/mvengine --headless --frames 100 --dump-vars " + dump + " " + dir.path());
  ASSERT_EQ(r.status, 0) << r.out;
  // loop_count runs 1 to 4, so counted is 1 + 2 + 3 + 4 = 10.
  std::string json = read_file(dump);
  // The dump must begin with a "command" ending, which shows that the script reached end_engine.
  EXPECT_EQ(json.rfind("{\"end\": \"command\"", 0), 0u) << json;
  // 1, 2, 3 in order; pairs counted until a * b == 12 (a = 2, b = 6): 10 + 10 + 6.
  for (const char* expected : {
           "{\"type\": \"integer\", \"dims\": [], \"values\": [123]}",
           "{\"type\": \"integer\", \"dims\": [], \"values\": [26]}",
           "{\"type\": \"integer\", \"dims\": [], \"values\": [10]}",
           "{\"type\": \"integer\", \"dims\": [], \"values\": [42]}",
           "{\"type\": \"real\", \"dims\": [], \"values\": [2.5]}",
           "{\"type\": \"text\", \"dims\": [], \"values\": [\"ab!\"]}",
       })
    EXPECT_NE(json.find(expected), std::string::npos) << expected << "\n" << json;
}

TEST(DevelopmentMode, ASourceErrorFailsTheCompilationAndTheStart) {
  test::TempDir dir;
  // An unknown command on the second line of main.mvs: the report must name that file and line,
  // and the start must fail with status 1.
  write_dev_game(dir, "SYSTEM_START:\n    no_such_command 1\n");
  RunResult r = run_shell(test::app_dir() + "/mvengine --headless " + dir.path());
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("main.mvs:2"), std::string::npos) << r.out;
}

TEST(DevelopmentMode, WithoutACompilerOrReleaseDataTheLicenceNoticeEndsTheRun) {
  test::TempDir dir;
  // A project file alone gives the engine neither sources to compile nor compiled data.
  std::ofstream(dir / "game.mvp") << "title \"x\"\n";
  RunResult r = run_shell(test::app_dir() + "/mvengine --headless " + dir.path());
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("error 100000"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace mv
