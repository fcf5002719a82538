// Menus in a real window, clicked with xdotool: a popup the game opens while the pointer rests
// near the window's corner, and window 0's bar in its strip above the picture. The item
// clicked arrives as the menu command.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "support/process.h"
#include "support/test_paths.h"

namespace mv {
namespace {

// The game `title` with script `main` in a real window; `steps` (a shell line on the window's
// id $w) run up to 40 times until the engine ends. Variables are dumped to dir/vars.json. No
// --no-dialogs: it makes the run unattended, and an unattended run's menus are dismissed.
struct GameRun {
  bool skipped = false;
  int status = 0;
  std::string log, vars;
};
GameRun run_with_xdotool(const test::TempDir& dir, const std::string& title, const std::string& main,
                         const std::string& steps) {
  std::ofstream(dir / "game.mvp") << "title \"" << title << "\"\nsize 320 240\nscript \"main.mvs\"\n";
  std::ofstream(dir / "main.mvs") << main;
  GameRun run;
  test::RunResult built = test::run_shell(test::tools_dir() + "/mvasm " + (dir / "game.mvp") + " -o " + (dir / "mvbin"));
  if (built.status != 0) {
    run.status = built.status;
    run.log = built.out;
    return run;
  }
  const std::string dump = dir / "vars.json";
  const std::string script = "MV_RUNTIME_DIR=" + dir.path() + "/run timeout -s KILL 60 " + test::app_dir() +
                             "/mvengine --release --dump-vars " + dump + " " + dir.path() + " >" +
                             (dir / "log") + " 2>&1 &\n"
                             "pid=$!\n"
                             "w=$(timeout 20 xdotool search --sync --onlyvisible --name ^" + title +
                             "$ 2>/dev/null | head -n 1)\n"
                             "for i in $(seq 1 40); do\n"
                             "  kill -0 $pid 2>/dev/null || break\n"
                             "  [ -n \"$w\" ] || continue\n" + steps + "\n"
                             "  sleep 0.3\n"
                             "done\n"
                             "kill $pid 2>/dev/null\n"
                             "wait $pid\n";
  test::RunResult r = test::run_shell("sh -c '" + script + "'");
  run.status = r.status;
  run.log = test::read_file(dir / "log") + r.out;
  run.skipped = run.log.find("no display") != std::string::npos;
  run.vars = test::read_file(dump);
  return run;
}

// A dumped integer variable's JSON.
std::string integer_var(int number, int value) {
  return "\"" + std::to_string(number) + "\": {\"type\": \"integer\", \"dims\": [], \"values\": [" +
         std::to_string(value) + "]}";
}

TEST(MenuWindow, AnItemClickedWithXdotoolIsTheMenuCommand) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server (run under xvfb-run)";
  if (test::run_shell("command -v xdotool >/dev/null").status != 0) GTEST_SKIP() << "xdotool is not installed";
  test::TempDir dir;
  // The pointer must first be seen elsewhere: before it is known it reads as (0, 0).
  const std::string main = R"(global int chosen = 0
global int armed = 0
SYSTEM_START:
    menu_item path = "P/", caption = "P", order = 1
    menu_item path = "P/Five", caption = "Five", order = 1, command_id = 0x30005
    menu_item path = "P/Six", caption = "Six", order = 2, command_id = 6
    menu_command = 0
    loop 1800
        if menu_command != 0
            chosen = menu_command
            end_engine
        end
        if mouse_x > 100
            armed = 1
        end
        if armed == 1 && mouse_x >= 0 && mouse_x < 25 && mouse_y >= 0 && mouse_y < 25
            popup_menu path = "P/", open = 1
        end
        wait frames = 1
    end
    end_engine
)";
  // The popup opens at the pointer (20, 20); its first item lies from (23, 23) for 18 rows.
  GameRun run = run_with_xdotool(dir, "menus", main,
                                 "  xdotool mousemove --window $w 200 200 sleep 0.3 mousemove --window $w 20 20 "
                                 "sleep 0.3 mousemove --window $w 40 30 sleep 0.1 click 1 2>/dev/null");
  if (run.skipped) GTEST_SKIP() << "SDL could not open the X display";
  ASSERT_EQ(run.status, 0) << run.log;
  // Variable 1000 (chosen) holds the id's low 16 bits.
  EXPECT_NE(run.vars.find(integer_var(1000, 5)), std::string::npos) << run.vars << run.log;
}

// Window 0's bar lies in a strip above the 320 x 240 picture: the client area is 19 rows taller,
// a click on the strip's title opens the dropdown below the strip and a click on its item is
// the menu command, while the game never sees either click.
TEST(MenuWindow, ABarInTheStripAboveThePictureIsChosenWithXdotool) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server (run under xvfb-run)";
  if (test::run_shell("command -v xdotool >/dev/null && command -v xwininfo >/dev/null").status != 0)
    GTEST_SKIP() << "xdotool or xwininfo is not installed";
  test::TempDir dir;
  const std::string main = R"(global int chosen = 0
global int game_clicks = 0
SYSTEM_START:
    menu_item path = "B/", caption = "B", order = 1
    menu_item path = "B/File/", caption = "File", order = 1
    menu_item path = "B/File/Five", caption = "Five", order = 1, command_id = 0x30005
    menu_item path = "B/File/Six", caption = "Six", order = 2, command_id = 6
    window index = 0, menu = "B/"
    menu_command = 0
    last_click = 0
    loop 1800
        if menu_command != 0
            chosen = menu_command
            end_engine
        end
        if last_click != 0
            game_clicks = 1
        end
        wait frames = 1
    end
    end_engine
)";
  // The title "File" starts at the strip's left; its dropdown opens below the strip (window row
  // 19) and its first item lies from row 22 for 18 rows. The height is read while it is open.
  const std::string height = dir / "height", h = dir / "h";
  GameRun run = run_with_xdotool(
      dir, "bar", main,
      "  xdotool mousemove --window $w 12 9 sleep 0.2 click 1 sleep 0.5 2>/dev/null\n"
      "  xwininfo -id $w 2>/dev/null | sed -n \"s/.*Height: *//p\" >" + h + "\n"
      "  [ -s " + h + " ] && mv " + h + " " + height + "\n"
      "  xdotool mousemove --window $w 24 31 sleep 0.2 click 1 2>/dev/null");
  if (run.skipped) GTEST_SKIP() << "SDL could not open the X display";
  ASSERT_EQ(run.status, 0) << run.log;
  EXPECT_EQ(test::read_file(height), "259\n");
  EXPECT_NE(run.vars.find(integer_var(1000, 5)), std::string::npos) << run.vars << run.log;
  EXPECT_NE(run.vars.find(integer_var(1001, 0)), std::string::npos) << run.vars;
}

}  // namespace
}  // namespace mv
