// Script threads end to end: a game written in the assembler's language, assembled by mvasm and
// run by mvengine, checked through the variable dump.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "support/process.h"
#include "support/test_paths.h"

namespace mv {
namespace {

constexpr const char* kThreadGame = R"(
global text order = ""
global int c_ticks = 0
global int c_seen_suspended = 0
global text snap = ""
global int after_loop = 0

SYSTEM_START:
    thread_set name = "a", label = "worker_a", order = 20
    thread_set name = "b", label = "worker_b", order = 10
    thread_set name = "c", label = "worker_c", order = 5, run_a = 0
    wait frames = 3
    c_seen_suspended = c_ticks
    thread_set name = "c", run_a = 1
    wait frames = 2
    thread_end name = "c"
    wait frames = 3
    thread_set name = "d", label = "worker_d"
    wait frames = 2
    thread_set name = "e", label = "worker_e", snapshot = snap
    wait frames = 2
    end_engine

worker_a:
    loop 3
        order = order + "a"
        wait frames = 1
    end
    return

worker_b:
    loop 3
        order = order + "b"
        wait frames = 1
    end
    return

worker_c:
    while 1
        c_ticks += 1
        wait frames = 1
    end

worker_d:
    var int i = 0
    while i < 5
        if i == 2
            thread_query result = snap, snapshot = 1
        end
        i += 1
    end
    after_loop += 1
    return

worker_e:
    after_loop += 100
    return
)";

TEST(ThreadsEndToEnd, OrderSuspendEndAndSnapshotsRunAsWritten) {
  test::TempDir dir;
  std::ofstream(dir / "game.mvp") << "title \"threads\"\nsize 320 240\nscript \"main.mvs\"\n";
  std::ofstream(dir / "main.mvs") << kThreadGame;
  test::RunResult asm_run =
      test::run_shell(test::tools_dir() + "/mvasm " + (dir / "game.mvp") + " -o " + (dir / "mvbin"));
  ASSERT_EQ(asm_run.status, 0) << asm_run.out;
  std::string dump = dir / "vars.json";
  test::RunResult r = test::run_engine("--headless --release --frames 100 --dump-vars " + dump + " " + dir.path());
  ASSERT_EQ(r.status, 0) << r.out;
  std::string json = test::read_file(dump);
  EXPECT_EQ(json.rfind("{\"end\": \"command\"", 0), 0u) << json;
  auto has = [&](const std::string& variable, const std::string& value) {
    EXPECT_NE(json.find("\"" + variable + "\": {\"type\": " + value), std::string::npos) << variable << "\n" << json;
  };
  // The higher order key runs first in every pass; both end by returning at depth 0.
  has("1000", "\"text\", \"dims\": [], \"values\": [\"ababab\"]");
  // Suspended for three frames, then two frames of work, then ended by name.
  has("1002", "\"integer\", \"dims\": [], \"values\": [0]");
  has("1001", "\"integer\", \"dims\": [], \"values\": [2]");
  // The snapshot taken inside two blocks resumes there in a new thread: the loop finishes (the
  // global counter is already 5) and the line after it runs a second time; the label's own
  // code never runs.
  has("1004", "\"integer\", \"dims\": [], \"values\": [2]");
  EXPECT_NE(json.find("main.mvs\"]"), std::string::npos) << json;
}

}  // namespace
}  // namespace mv
