// One engine per game with real windows: a second start of the running demo ends at once with
// status 0 and runs nothing, and after the first was killed (-9) the next start runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/process.h"
#include "support/test_paths.h"

namespace mv {
namespace {

TEST(OneEnginePerGame, ASecondStartEndsQuietlyAndAKilledHolderLeavesNoLock) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server (run under xvfb-run)";
  test::TempDir dir;
  const std::string engine = "MV_RUNTIME_DIR=" + dir.path() + "/run timeout 60 " + test::app_dir() + "/mvengine";
  const std::string game = std::string(" --release --no-dialogs ") + MV_DEMO_GAME;
  // The first holds the lock while it runs; the second would leave a screenshot if it ran.
  const std::string script =
      engine + " --frames 100000" + game + " >" + dir.path() + "/first.log 2>&1 & first=$!\n"
      "for i in $(seq 200); do ls " + dir.path() + "/run/*.sock >/dev/null 2>&1 && break; sleep 0.05; done\n" +
      engine + " --frames 5 --screenshot " + dir.path() + "/second.png" + game + "; echo second=$?\n"
      "kill -9 $first; wait $first 2>/dev/null\n" +
      engine + " --frames 5 --screenshot " + dir.path() + "/third.png" + game + "; echo third=$?\n";
  test::RunResult r = test::run_shell(script + " 2>&1");
  if (test::read_file(dir / "first.log").find("no display") != std::string::npos)
    GTEST_SKIP() << "SDL could not open the X display";
  EXPECT_NE(r.out.find("second=0"), std::string::npos) << r.out;
  EXPECT_FALSE(std::filesystem::exists(dir / "second.png")) << r.out;
  EXPECT_NE(r.out.find("third=0"), std::string::npos) << r.out;
  EXPECT_TRUE(std::filesystem::exists(dir / "third.png")) << r.out;
}

}  // namespace
}  // namespace mv
