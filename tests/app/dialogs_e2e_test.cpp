// Message boxes and the input dialog in a headless run of the engine executable: --answers
// answers them in turn; past the list each takes its default and says so on stderr.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "support/process.h"
#include "support/test_paths.h"

namespace mv {
namespace {

// Four dialogs in order, answered in turn by the --answers entries; in the first run the first two
// consume the answers and the last two take their defaults.
constexpr const char* kDialogsGame = R"(
global int go_on = 0
global text name = "none"
global int noted = 0
global int both = 0

SYSTEM_START:
    message_box caption = "c", message = "続けますか？", yes_no = 1, answer = go_on
    message_box input_dialog = 1, message = "名前", default_text = "ゲスト", max_length = 4, input = name
    message_box message = "了解", ok_cancel = 1, default_button = 2, answer = noted
    message_box message = "三つ", yes_no = 1, yes_no_cancel = 1, default_button = 3, answer = both
    end_engine
)";

struct DialogsGame {
  DialogsGame() {
    std::ofstream(dir / "game.mvp") << "title \"boxes\"\nsize 320 240\nscript \"main.mvs\"\n";
    std::ofstream(dir / "main.mvs") << kDialogsGame;
    // The game is assembled once per fixture into mvbin, so each run can use --release on the
    // compiled data.
    test::RunResult built =
        test::run_shell(test::tools_dir() + "/mvasm " + (dir / "game.mvp") + " -o " + (dir / "mvbin"));
    EXPECT_EQ(built.status, 0) << built.out;
  }
  // Every run dumps into the same vars.json, so vars() reads the latest run.
  test::RunResult run(const std::string& options) {
    return test::run_engine("--headless --release --frames 20 --dump-vars " + (dir / "vars.json") + " " + options +
                            " " + dir.path());
  }
  std::string vars() { return test::read_file(dir / "vars.json"); }
  test::TempDir dir;
};

std::string value(const std::string& type, const std::string& v) {
  return "{\"type\": \"" + type + "\", \"dims\": [], \"values\": [" + v + "]}";
}

TEST(DialogsEndToEnd, AnswersInTurnThenDefaults) {
  DialogsGame g;
  test::RunResult r = g.run("--answers 'no,text:名前です'");
  EXPECT_EQ(r.status, 0) << r.out;
  const std::string json = g.vars();
  // Globals appear under numbers from 1000 in declaration order: go_on, name, noted, both.
  EXPECT_NE(json.find("\"1000\": " + value("integer", "2")), std::string::npos) << json;
  EXPECT_NE(json.find("\"1001\": " + value("text", "\"名前\"")), std::string::npos) << json;  // 4 bytes
  EXPECT_NE(json.find("\"1002\": " + value("integer", "2")), std::string::npos) << json;  // Cancel, the default
  EXPECT_NE(json.find("\"1003\": " + value("integer", "3")), std::string::npos) << json;  // Yes/No/Cancel: Cancel
  EXPECT_NE(r.out.find("no answer left: the message box takes cancel"), std::string::npos) << r.out;

  // With no answers every dialog takes its default: the yes/no box gives 1 and the input dialog
  // gives its default text.
  r = g.run("");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(g.vars().find("\"1001\": " + value("text", "\"ゲスト\"")), std::string::npos) << g.vars();
  EXPECT_NE(g.vars().find("\"1000\": " + value("integer", "1")), std::string::npos) << g.vars();
  EXPECT_NE(r.out.find("no answer left: the input dialog takes its default text"), std::string::npos) << r.out;

  // An unrecognised answer ends the run with status 2, and the report names the answer.
  r = g.run("--answers 'yes,perhaps'");
  EXPECT_EQ(r.status, 2) << r.out;
  EXPECT_NE(r.out.find("unknown answer 'perhaps'"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace mv
