// The --answers list: how it reads, and how boxes, the quit question, input dialogs and popup
// menus take its answers in order, then their defaults with a line on stderr.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/engine.h"
#include "host/headless_runner.h"
#include "host/scripted_answers.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/file_system.h"

namespace mv {
namespace {

using A = Dialogs::Answer;

// Parses `list` and returns what the parser filled in; if parsing fails, the test fails and the
// parser's error message is shown.
std::vector<ScriptedAnswer> parsed(const std::string& list) {
  std::vector<ScriptedAnswer> out;
  std::string error;
  EXPECT_TRUE(parse_scripted_answers(list, out, error)) << error;
  return out;
}

TEST(ScriptedAnswers, ParsesButtonsTextsAndMenus) {
  // The escapes read as a backslash before a comma keeps the comma, and a doubled backslash gives
  // one backslash, so `a\,b\\c` becomes "a,b\c". A bare `text:` gives empty text.
  std::vector<ScriptedAnswer> a = parsed("yes,cancel,text:a\\,b\\\\c,menu:5,menu:0,ok,no,text:");
  ASSERT_EQ(a.size(), 8u);
  EXPECT_EQ(a[0].button, A::yes);
  EXPECT_EQ(a[1].button, A::cancel);
  EXPECT_EQ(a[2].kind, ScriptedAnswer::Kind::text);
  EXPECT_EQ(a[2].text, "a,b\\c");
  EXPECT_EQ(a[3].kind, ScriptedAnswer::Kind::menu);
  EXPECT_EQ(a[3].menu, 5);
  EXPECT_EQ(a[4].menu, 0);
  EXPECT_EQ(a[5].button, A::ok);
  EXPECT_EQ(a[6].button, A::no);
  EXPECT_EQ(a[7].text, "");

  // Each of these must be refused with a message: an unknown word, an empty item between commas, a
  // menu answer with no number, a negative number or a non-numeric one, a capitalised button, and
  // an empty list.
  for (const char* bad : {"maybe", "yes,,no", "menu:", "menu:-1", "menu:x", "Yes", ""}) {
    std::vector<ScriptedAnswer> out;
    std::string error;
    EXPECT_FALSE(parse_scripted_answers(bad, out, error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
  }
}

// The clock, dialogs and files are declared before `engine`, so they already exist when the engine
// is built with their addresses.
struct AnswerEngine {
  explicit AnswerEngine(const std::string& list, bool unattended) {
    set_scripted_answers(engine, parsed(list), unattended);
  }
  VirtualClock clock{1000};
  HeadlessDialogs dialogs{false};
  MemoryFileSystem files;
  Engine engine{{&clock, &dialogs, &files}};
};

// `default_button` counts from 1: on a yes_no box, 2 picks no.
MessageBoxRequest box(BoxButtons buttons, int default_button = 1) {
  MessageBoxRequest r;
  r.text = "q";
  r.buttons = buttons;
  r.default_button = default_button;
  return r;
}

// The six answers are used in order. The first four fit their askers. "cancel" is taken by the
// input dialog and "ok" by the yes_no box, and both are used up. Every asker after that is past
// the list.
TEST(ScriptedAnswers, TakenInOrderThenDefaultsWithOneLineEach) {
  AnswerEngine a("no,text:abcdef,menu:3,yes,cancel,ok", true);
  Engine& e = a.engine;
  testing::internal::CaptureStderr();
  EXPECT_EQ(answer_message_box(e, box(BoxButtons::yes_no_cancel)), A::no);
  // "abcdef" is cut to the typing limit of 4, giving "abcd".
  EXPECT_EQ(answer_input_dialog(e, "default", 4), std::optional<std::string>("abcd"));
  EXPECT_EQ(next_menu_answer(e), std::optional<int>(3));
  EXPECT_EQ(answer_yes_no(e, "quit?", "", true), A::yes);
  // An answer of the wrong kind, or no button of the box, is used up: the asker takes its default.
  EXPECT_EQ(answer_input_dialog(e, "dflt", 0), std::optional<std::string>("dflt"));
  EXPECT_EQ(answer_message_box(e, box(BoxButtons::yes_no, 2)), A::no);
  // Past the list.
  EXPECT_EQ(answer_message_box(e, box(BoxButtons::ok_cancel, 2)), A::cancel);
  EXPECT_EQ(answer_yes_no(e, "quit?", "", true), A::yes);
  // The default text stands as the dialog would have shown it, even past the typing limit.
  EXPECT_EQ(answer_input_dialog(e, "name", 2), std::optional<std::string>("name"));
  // In an unattended run, a dismissed menu reads as 0.
  EXPECT_EQ(next_menu_answer(e), std::optional<int>(0));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("answer 5 (cancel) does not fit the input dialog"), std::string::npos) << err;
  EXPECT_NE(err.find("answer 6 (ok) is not a button of the message box"), std::string::npos) << err;
  for (const char* line : {"no answer left: the message box takes cancel", "no answer left: the quit question takes yes",
                           "no answer left: the input dialog takes its default text",
                           "no answer left: the popup menu is dismissed"})
    EXPECT_NE(err.find(line), std::string::npos) << line << "\n" << err;
  // Unattended, no asker reaches the dialogs, whether the list fits or has run out.
  EXPECT_TRUE(a.dialogs.questions().empty());  // nobody was asked
}

TEST(ScriptedAnswers, AnAttendedRunAsksThePlayerPastTheList) {
  AnswerEngine a("menu:7", false);
  Engine& e = a.engine;
  // These are queued for the only two askers that reach the dialogs here: the box takes cancel,
  // then the quit question takes no.
  a.dialogs.script_answers({A::cancel, A::no});
  EXPECT_EQ(next_menu_answer(e), std::optional<int>(7));
  // Past the list, the menu and the input dialog give nullopt, not a default, and ask no dialog,
  // so two questions are recorded.
  EXPECT_EQ(next_menu_answer(e), std::nullopt);
  EXPECT_EQ(answer_input_dialog(e, "x", 0), std::nullopt);
  EXPECT_EQ(answer_message_box(e, box(BoxButtons::ok_cancel)), A::cancel);
  EXPECT_EQ(answer_yes_no(e, "quit?", "", true), A::no);
  EXPECT_EQ(a.dialogs.questions().size(), 2u);
}

}  // namespace
}  // namespace mv
