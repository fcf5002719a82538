// A popup menu in a real window: the game opens it while the pointer rests near the window's
// corner, and a click injected with xdotool on its first item arrives as the menu command.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "support/process.h"
#include "support/test_paths.h"

namespace mv {
namespace {

TEST(MenuWindow, AnItemClickedWithXdotoolIsTheMenuCommand) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server (run under xvfb-run)";
  if (test::run_shell("command -v xdotool >/dev/null").status != 0) GTEST_SKIP() << "xdotool is not installed";
  test::TempDir dir;
  std::ofstream(dir / "game.mvp") << "title \"menus\"\nsize 320 240\nscript \"main.mvs\"\n";
  // The pointer must first be seen elsewhere: before it is known it reads as (0, 0).
  std::ofstream(dir / "main.mvs") << R"(global int chosen = 0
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
  test::RunResult built = test::run_shell(test::tools_dir() + "/mvasm " + (dir / "game.mvp") + " -o " + (dir / "mvbin"));
  ASSERT_EQ(built.status, 0) << built.out;
  const std::string dump = dir / "vars.json";
  // The popup opens at the pointer (20, 20); its first item lies from (23, 23) for 18 rows.
  const std::string script = "MV_RUNTIME_DIR=" + dir.path() + "/run timeout -s KILL 60 " + test::app_dir() +
                             "/mvengine --release --no-dialogs --dump-vars " + dump + " " + dir.path() + " >" +
                             (dir / "log") + " 2>&1 &\n"
                             "pid=$!\n"
                             "w=$(timeout 20 xdotool search --sync --onlyvisible --name ^menus$ 2>/dev/null | head -n 1)\n"
                             "for i in $(seq 1 40); do\n"
                             "  kill -0 $pid 2>/dev/null || break\n"
                             "  [ -n \"$w\" ] && xdotool mousemove --window $w 200 200 sleep 0.3 mousemove --window $w 20 20 "
                             "sleep 0.3 mousemove --window $w 40 30 sleep 0.1 click 1 2>/dev/null\n"
                             "  sleep 0.3\n"
                             "done\n"
                             "kill $pid 2>/dev/null\n"
                             "wait $pid\n";
  test::RunResult r = test::run_shell("sh -c '" + script + "'");
  const std::string log = test::read_file(dir / "log");
  if (log.find("no display") != std::string::npos) GTEST_SKIP() << "SDL could not open the X display";
  ASSERT_EQ(r.status, 0) << log << r.out;
  const std::string vars = test::read_file(dump);
  // Variable 1000 (chosen) holds the id's low 16 bits.
  EXPECT_NE(vars.find("\"1000\": {\"type\": \"integer\", \"dims\": [], \"values\": [5]}"), std::string::npos)
      << vars << log;
}

}  // namespace
}  // namespace mv
