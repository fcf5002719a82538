// One engine per game with real windows: a second start of the running demo ends at once with
// status 0 and runs nothing, shows the first's window when it was put away (restored and raised
// under a window manager), after the first was killed (-9) the next start runs, and two games
// run side by side.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/process.h"
#include "support/test_paths.h"

namespace mv {
namespace {

TEST(OneEnginePerGame, ASecondStartEndsQuietlyAndAKilledHolderLeavesNoLock) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server (run under xvfb-run)";
  test::TempDir dir;
  const std::string bare = "MV_RUNTIME_DIR=" + dir.path() + "/run " + test::app_dir() + "/mvengine";
  const std::string engine = "MV_RUNTIME_DIR=" + dir.path() + "/run timeout -s KILL 60 " + test::app_dir() + "/mvengine";
  const std::string game = std::string(" --release --no-dialogs ") + MV_DEMO_GAME;
  // The first (its own process, so that kill -9 reaches it; its frame limit bounds it) holds
  // the lock while it runs; the second would leave a screenshot if it ran.
  const std::string script =
      bare + " --frames 3000" + game + " >" + dir.path() + "/first.log 2>&1 & first=$!\n"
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

// A second start brings back a first whose window the player put away. No window manager runs
// under the test's X server, so the test does what one does to a minimised window: unmaps it.
TEST(OneEnginePerGame, ASecondStartShowsTheFirstsHiddenWindowAgain) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server (run under xvfb-run)";
  if (test::run_shell("command -v xdotool && command -v xwininfo").status != 0)
    GTEST_SKIP() << "xdotool or xwininfo is not installed";
  test::TempDir dir;
  const std::string bare = "MV_RUNTIME_DIR=" + dir.path() + "/run " + test::app_dir() + "/mvengine --release --no-dialogs ";
  const std::string engine = "MV_RUNTIME_DIR=" + dir.path() + "/run timeout -s KILL 60 " + test::app_dir() +
                             "/mvengine --release --no-dialogs ";
  // The first is the shell's child itself (its window is found by its process id); its frame
  // limit bounds it.
  const std::string script =
      bare + "--frames 3000 " + MV_DEMO_GAME + " >" + dir.path() + "/first.log 2>&1 & first=$!\n"
      "w=$(timeout 20 xdotool search --sync --onlyvisible --pid $first 2>/dev/null | head -n 1)\n"
      "[ -n \"$w\" ] && timeout 10 xdotool windowunmap --sync $w\n"
      "xwininfo -id $w | grep 'Map State'\n" +
      engine + "--frames 5 " + MV_DEMO_GAME + "; echo second=$?\n"
      "for i in $(seq 100); do xwininfo -id $w | grep -q IsViewable && break; sleep 0.05; done\n"
      "xwininfo -id $w | grep 'Map State'\n"
      "kill $first; wait $first 2>/dev/null\n";
  test::RunResult r = test::run_shell(script + " 2>&1");
  if (test::read_file(dir / "first.log").find("no display") != std::string::npos)
    GTEST_SKIP() << "SDL could not open the X display";
  const size_t hidden = r.out.find("Map State: IsUnMapped");
  ASSERT_NE(hidden, std::string::npos) << r.out;
  const size_t second = r.out.find("second=0", hidden);
  ASSERT_NE(second, std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Map State: IsViewable", second), std::string::npos) << r.out;
}

// Starts an engine in the background under a 90-second guard and sets `<name>` to the engine's
// own process id (the guard is its parent), for xdotool's --pid.
const char* kStartGuarded =
    "start_guarded() { name=$1; shift; timeout -s KILL 90 \"$@\" & guard=$!\n"
    "  for i in $(seq 100); do p=$(pgrep -P $guard) && break; sleep 0.02; done\n"
    "  eval \"$name=$p\"; }\n";

// Two games run side by side, each under its own lock: the same demo in two folders starts at
// the same moment, both windows show together, and both runs go to their end.
TEST(OneEnginePerGame, TwoGamesRunSideBySide) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server (run under xvfb-run)";
  if (test::run_shell("command -v xdotool && command -v pgrep").status != 0)
    GTEST_SKIP() << "xdotool or pgrep is not installed";
  test::TempDir dir;
  std::filesystem::copy(MV_DEMO_GAME, dir / "other", std::filesystem::copy_options::recursive);
  const std::string engine = test::app_dir() + "/mvengine --release --no-dialogs --frames 240 ";
  const std::string script =
      "export MV_REPORT_FIRST_INSTRUCTION=1 MV_RUNTIME_DIR=" + dir.path() + "/run\n" + kStartGuarded + "start_guarded a sh -c 'exec " + engine + "--screenshot " + dir.path() + "/a.png " +
      MV_DEMO_GAME + " >" + dir.path() + "/a.log 2>&1'\n" + "start_guarded b sh -c 'exec " + engine +
      "--screenshot " + dir.path() + "/b.png " + dir.path() + "/other >" + dir.path() + "/b.log 2>&1'\n" +
      "wa=$(timeout 20 xdotool search --sync --onlyvisible --pid $a 2>/dev/null | head -n 1)\n"
      "wb=$(timeout 20 xdotool search --sync --onlyvisible --pid $b 2>/dev/null | head -n 1)\n"
      "[ -n \"$wa\" ] && [ -n \"$wb\" ] && [ \"$wa\" != \"$wb\" ] && echo both-shown\n"
      "while kill -0 $a 2>/dev/null || kill -0 $b 2>/dev/null; do sleep 0.1; done\n";
  test::RunResult r = test::run_shell(script + " 2>&1");
  const std::string a = test::read_file(dir / "a.log"), b = test::read_file(dir / "b.log");
  if (a.find("no display") != std::string::npos) GTEST_SKIP() << "SDL could not open the X display";
  EXPECT_NE(r.out.find("both-shown"), std::string::npos) << r.out << a << b;
  EXPECT_NE(a.find("first-instruction-ns"), std::string::npos) << a;
  EXPECT_NE(b.find("first-instruction-ns"), std::string::npos) << b;
  EXPECT_TRUE(std::filesystem::exists(dir / "a.png")) << r.out << a;
  EXPECT_TRUE(std::filesystem::exists(dir / "b.png")) << r.out << b;
}

// Under a window manager: the player minimises the first game and works in another; a second
// start of the first restores its window and raises it above the other.
TEST(OneEnginePerGame, ASecondStartRestoresAndRaisesAMinimisedFirst) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server (run under xvfb-run)";
  if (test::run_shell("command -v openbox && command -v xdotool && command -v xprop && command -v pgrep").status != 0)
    GTEST_SKIP() << "openbox, xdotool, xprop or pgrep is not installed";
  if (test::run_shell("xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'").status == 0)
    GTEST_SKIP() << "a window manager already runs on this display";
  test::TempDir dir;
  std::filesystem::copy(MV_DEMO_GAME, dir / "other", std::filesystem::copy_options::recursive);
  const std::string engine = test::app_dir() + "/mvengine --release --no-dialogs ";
  const std::string script =
      "export MV_RUNTIME_DIR=" + dir.path() + "/run\n" + kStartGuarded +
      // The window manager, for this test only; it is ready once it names itself on the root.
      "timeout -s KILL 120 openbox --sm-disable >" + dir.path() + "/wm.log 2>&1 & wm=$!\n"
      "for i in $(seq 200); do xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' && break; sleep 0.05; done\n"
      "start_guarded a sh -c 'exec " + engine + "--frames 3000 " + MV_DEMO_GAME + " >" + dir.path() + "/a.log 2>&1'\n" +
      "wa=$(timeout 20 xdotool search --sync --onlyvisible --pid $a 2>/dev/null | head -n 1)\n"
      "start_guarded b sh -c 'exec " + engine + "--frames 3000 " + dir.path() + "/other >/dev/null 2>&1'\n" +
      "wb=$(timeout 20 xdotool search --sync --onlyvisible --pid $b 2>/dev/null | head -n 1)\n"
      "timeout 10 xdotool windowminimize --sync $wa\n"
      "xprop -id $wa WM_STATE | grep 'window state'\n" +
      "timeout -s KILL 60 " + engine + "--frames 5 " + MV_DEMO_GAME + "; echo second=$?\n"
      "for i in $(seq 100); do xprop -id $wa WM_STATE | grep -q Normal && break; sleep 0.05; done\n"
      "xprop -id $wa WM_STATE | grep 'window state'\n"
      // The stacking list runs from the bottom up: the first game's window must come after the
      // other's.
      "sleep 0.2; stack=$(xprop -root _NET_CLIENT_LIST_STACKING)\n"
      "ia=$(printf '0x%x' $wa); ib=$(printf '0x%x' $wb)\n"
      "case \"$stack\" in *\"$ib\"*\"$ia\"*) echo raised ;; *) echo \"stacking: $stack ($ia over $ib?)\" ;; esac\n"
      "kill $a $b 2>/dev/null; while kill -0 $a 2>/dev/null || kill -0 $b 2>/dev/null; do sleep 0.05; done\n"
      "kill $wm; wait $wm 2>/dev/null\n";
  test::RunResult r = test::run_shell(script + " 2>&1");
  if (test::read_file(dir / "a.log").find("no display") != std::string::npos)
    GTEST_SKIP() << "SDL could not open the X display";
  const size_t iconic = r.out.find("window state: Iconic");
  ASSERT_NE(iconic, std::string::npos) << r.out;
  const size_t second = r.out.find("second=0", iconic);
  ASSERT_NE(second, std::string::npos) << r.out;
  EXPECT_NE(r.out.find("window state: Normal", second), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("raised", second), std::string::npos) << r.out;
}

// A game that ends with a restart while it has arguments: the engine starts itself again,
// detached, without the arguments, after releasing the lock; the new run ends normally. Both
// runs report their first instruction on the log they share.
TEST(Restart, AGameRestartingOnItsArgumentRunsTwice) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server (run under xvfb-run)";
  test::TempDir dir;
  std::ofstream(dir / "game.mvp") << "title \"again\"\nsize 320 240\nscript \"main.mvs\"\n";
  std::ofstream(dir / "main.mvs") << "global int runs = 0\nSYSTEM_START:\n    if $13 > 0\n"
                                     "        end_engine restart = 1\n    end\n    end_engine\n";
  test::RunResult built = test::run_shell(test::tools_dir() + "/mvasm " + (dir / "game.mvp") + " -o " + (dir / "mvbin"));
  ASSERT_EQ(built.status, 0) << built.out;
  const std::string log = dir / "runs.log";
  const std::string script = "MV_REPORT_FIRST_INSTRUCTION=1 MV_RUNTIME_DIR=" + dir.path() +
                             "/run timeout -s KILL 60 " + test::app_dir() + "/mvengine --release --no-dialogs " +
                             dir.path() + " -- once >" + log + " 2>&1; echo status=$?\n"
                             "for i in $(seq 400); do [ $(grep -c first-instruction-ns " + log +
                             ") -ge 2 ] && break; sleep 0.05; done\n"
                             // The restarted engine has ended when the lock is free again.
                             "sleep 0.5\n";
  test::RunResult r = test::run_shell(script + " 2>&1");
  const std::string text = test::read_file(log);
  if (text.find("no display") != std::string::npos) GTEST_SKIP() << "SDL could not open the X display";
  EXPECT_NE(r.out.find("status=0"), std::string::npos) << r.out << text;
  size_t first = text.find("first-instruction-ns");
  ASSERT_NE(first, std::string::npos) << text;
  EXPECT_NE(text.find("first-instruction-ns", first + 1), std::string::npos) << text;
}

// A script error in development and debug mode shows the real error box; Return takes its
// default, edit, which starts the editor named by VISUAL (a recorder named as a known editor)
// with the path and the line as separate arguments; the run then ends with status 1.
TEST(ErrorBox, ReturnInTheBoxOpensTheEditorAtTheFailingLine) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server (run under xvfb-run)";
  if (test::run_shell("command -v xdotool && command -v xwininfo").status != 0)
    GTEST_SKIP() << "xdotool or xwininfo is not installed";
  test::TempDir dir;
  namespace fsys = std::filesystem;
  fsys::create_directories(dir / "my game/system/MVCom");
  fsys::create_symlink(test::tools_dir() + "/mvcom", dir / "my game/system/MVCom/MVCom.exe");
  {
    std::ofstream(dir / "my game/game.mvp") << "title \"dev\"\nsize 320 240\ndebug 1\nscript \"main.mvs\"\n";
    std::ofstream(dir / "my game/main.mvs") << "global int a[2] = 0\nSYSTEM_START:\n    a[1] = 1\n    a[9] = 1\n";
    std::ofstream(dir / "sakura.exe") << "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"$0.args\"\n";
  }
  fsys::permissions(dir / "sakura.exe", fsys::perms::owner_all);
  const std::string script =
      "VISUAL='" + dir.path() + "/sakura.exe' EDITOR= MV_RUNTIME_DIR=" + dir.path() + "/run timeout -s KILL 180 " +
      test::app_dir() + "/mvengine --frames 600 '" + dir.path() + "/my game' >" + dir.path() +
      "/engine.log 2>&1 & pid=$!\n"
      // The box has no class for xdotool's search: found by its title in the window tree.
      "for i in $(seq 1500); do w=$(xwininfo -root -tree | awk '/\"MO-VAK Debug Info.\"/ {print $1; exit}'); "
      "[ -n \"$w\" ] && break; sleep 0.1; done\n"
      "sleep 0.3; xdotool windowfocus $w; xdotool key Return\n"
      "wait $pid; echo status=$?\n"
      "for i in $(seq 100); do [ -f '" + dir.path() + "/sakura.exe.args' ] && break; sleep 0.05; done\n";
  test::RunResult r = test::run_shell(script + " 2>&1");
  const std::string log = test::read_file(dir / "engine.log");
  if (log.find("no display") != std::string::npos) GTEST_SKIP() << "SDL could not open the X display";
  EXPECT_NE(r.out.find("status=1"), std::string::npos) << r.out << log;
  const std::string source = fsys::canonical(dir / "my game/main.mvs").string();
  EXPECT_EQ(test::read_file(dir / "sakura.exe.args"), "[" + source + "]\n[-Y=4]\n") << r.out << log;
}

}  // namespace
}  // namespace mv
