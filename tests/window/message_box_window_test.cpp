// A script's message box on a real X server: found in the window tree by its caption, Escape
// answers Cancel; the same game run headless with --answers cancel leaves the same variables.
// The input dialog in the first frame: its window shows, typing arrives through SDL's text input,
// Escape does nothing and Return ends it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "support/process.h"
#include "support/test_paths.h"

namespace mv {
namespace {

// Escape must leave the same variables as the headless `--answers cancel` run: the box's answer in
// variable 1000, and `after` set once the script goes on past the box.
TEST(MessageBoxWindow, EscapeAnswersCancelAsTheHeadlessAnswerDoes) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server (run under xvfb-run)";
  if (test::run_shell("command -v xdotool && command -v xwininfo").status != 0)
    GTEST_SKIP() << "xdotool or xwininfo is not installed";
  test::TempDir dir;
  std::ofstream(dir / "game.mvp") << "title \"box\"\nsize 320 240\nscript \"main.mvs\"\n";
  std::ofstream(dir / "main.mvs") << "global int answer = 0\nglobal int after = 0\nSYSTEM_START:\n"
                                     "    message_box caption = \"mvbox-question\", message = \"続けますか？\", "
                                     "ok_cancel = 1, answer = answer\n    after = 1\n    end_engine\n";
  test::RunResult built = test::run_shell(test::tools_dir() + "/mvasm " + (dir / "game.mvp") + " -o " + (dir / "mvbin"));
  ASSERT_EQ(built.status, 0) << built.out;
  // The KILL timeout bounds a run whose box is never answered. MV_RUNTIME_DIR keeps the engine's
  // runtime files inside the test's directory.
  const std::string engine = "MV_RUNTIME_DIR=" + dir.path() + "/run timeout -s KILL 120 " + test::app_dir() +
                             "/mvengine --release --frames 600 ";
  // The box is polled for in the window tree by its quoted caption, up to 1000 times at 0.1 s
  // (about 100 s). The echoed `box=` line shows an empty id if it never appeared. The 0.3 s pause
  // comes before focus and Escape.
  const std::string script =
      engine + "--dump-vars " + (dir / "window.json") + " " + dir.path() + " >" + (dir / "engine.log") +
      " 2>&1 & pid=$!\n"
      "for i in $(seq 1000); do w=$(xwininfo -root -tree | awk '/\"mvbox-question\"/ {print $1; exit}'); "
      "[ -n \"$w\" ] && break; sleep 0.1; done\n"
      "echo box=$w\n"
      "sleep 0.3; xdotool windowfocus $w; xdotool key Escape\n"
      "wait $pid; echo status=$?\n";
  test::RunResult r = test::run_shell(script + " 2>&1");
  const std::string log = test::read_file(dir / "engine.log");
  if (log.find("no display") != std::string::npos) GTEST_SKIP() << "SDL could not open the X display";
  // An empty window id prints exactly "box=" followed by a newline, which means the polling loop
  // gave up without finding the box.
  EXPECT_EQ(r.out.find("box=\n"), std::string::npos) << r.out << log;
  EXPECT_NE(r.out.find("status=0"), std::string::npos) << r.out << log;
  test::RunResult headless = test::run_engine("--headless --release --frames 600 --answers cancel --dump-vars " +
                                              (dir / "headless.json") + " " + dir.path());
  EXPECT_EQ(headless.status, 0) << headless.out;
  // Each dump is cut from its "variables" key on, so only the variables are compared. If the key
  // is missing, find gives npos, min turns it into the size, and substr yields an empty string.
  auto variables = [](const std::string& json) { return json.substr(std::min(json.size(), json.find("\"variables\""))); };
  const std::string window = variables(test::read_file(dir / "window.json"));
  // Variable 1000 is `answer`, the first global; 2 is the value expected after Escape.
  EXPECT_NE(window.find("\"1000\": {\"type\": \"integer\", \"dims\": [], \"values\": [2]}"), std::string::npos) << window;
  EXPECT_EQ(window, variables(test::read_file(dir / "headless.json")));
}

// The dialog starts with "ab". Escape must change nothing; typing "xy" then BackSpace leaves
// "abx", and Return accepts it with answer 1.
TEST(InputDialogWindow, TypedTextEscapeIgnoredReturnEnds) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server (run under xvfb-run)";
  if (test::run_shell("command -v xdotool && command -v xwininfo").status != 0)
    GTEST_SKIP() << "xdotool or xwininfo is not installed";
  test::TempDir dir;
  // The title is what the shell loop searches the window tree for; the keys go to the game's own
  // window, through SDL's text input.
  std::ofstream(dir / "game.mvp") << "title \"mvinput-game\"\nsize 320 240\nscript \"main.mvs\"\n";
  std::ofstream(dir / "main.mvs") << "global text name = \"none\"\nglobal int ok = 0\nSYSTEM_START:\n"
                                     "    message_box input_dialog = 1, message = \"名前\", default_text = \"ab\", "
                                     "input = name, answer = ok\n    end_engine\n";
  test::RunResult built = test::run_shell(test::tools_dir() + "/mvasm " + (dir / "game.mvp") + " -o " + (dir / "mvbin"));
  ASSERT_EQ(built.status, 0) << built.out;
  // The one-second sleep after the window is found lets the dialog open in the first frame before
  // any key arrives. Each keystroke is a separate xdotool call, in order.
  const std::string script =
      "MV_RUNTIME_DIR=" + dir.path() + "/run timeout -s KILL 120 " + test::app_dir() +
      "/mvengine --release --frames 600 --dump-vars " + (dir / "vars.json") + " " + dir.path() + " >" +
      (dir / "engine.log") + " 2>&1 & pid=$!\n"
      "for i in $(seq 1000); do w=$(xwininfo -root -tree | awk '/\"mvinput-game\"/ {print $1; exit}'); "
      "[ -n \"$w\" ] && break; sleep 0.1; done\n"
      "sleep 1; xdotool windowfocus $w; sleep 0.3\n"
      "xdotool key Escape; xdotool type xy; xdotool key BackSpace; sleep 0.3; xdotool key Return\n"
      "wait $pid; echo status=$?\n";
  test::RunResult r = test::run_shell(script + " 2>&1");
  const std::string log = test::read_file(dir / "engine.log");
  if (log.find("no display") != std::string::npos) GTEST_SKIP() << "SDL could not open the X display";
  EXPECT_NE(r.out.find("status=0"), std::string::npos) << r.out << log;
  const std::string json = test::read_file(dir / "vars.json");
  // Variable 1000 is `name` and 1001 is `ok`, in the order the script declares them.
  EXPECT_NE(json.find("\"1000\": {\"type\": \"text\", \"dims\": [], \"values\": [\"abx\"]}"), std::string::npos) << json;
  EXPECT_NE(json.find("\"1001\": {\"type\": \"integer\", \"dims\": [], \"values\": [1]}"), std::string::npos) << json;
}

}  // namespace
}  // namespace mv
