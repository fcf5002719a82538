// The message box's buttons and answers: every button set with each default button, Escape, the
// close box and the numbers scripts receive; and the headless twin's answers.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "platform/box_rules.h"
#include "platform/dialogs.h"

namespace mv {
namespace {

using A = Dialogs::Answer;

struct BoxCase {
  BoxButtons buttons;
  std::vector<A> shown;
  A defaults[4];  // default button 0 (none given), 1, 2, 3
  std::optional<A> escape;
  A close;
  int64_t numbers[4];  // ok, cancel, yes, no as far as shown, in `shown` order
};

TEST(BoxRules, ButtonsDefaultsEscapeCloseAndNumbers) {
  const BoxCase cases[] = {
      {BoxButtons::ok, {A::ok}, {A::ok, A::ok, A::ok, A::ok}, A::ok, A::ok, {1}},
      {BoxButtons::ok_cancel, {A::ok, A::cancel}, {A::ok, A::ok, A::cancel, A::ok}, A::cancel, A::cancel, {1, 2}},
      // Yes/No: Escape does nothing, the close box says No.
      {BoxButtons::yes_no, {A::yes, A::no}, {A::yes, A::yes, A::no, A::yes}, std::nullopt, A::no, {1, 2}},
      {BoxButtons::yes_no_cancel,
       {A::yes, A::no, A::cancel},
       {A::yes, A::yes, A::no, A::cancel},
       A::cancel,
       A::cancel,
       {1, 2, 3}},
  };
  for (const BoxCase& c : cases) {
    SCOPED_TRACE(int(c.buttons));
    EXPECT_EQ(box_buttons(c.buttons), c.shown);
    for (int d = 0; d <= 3; ++d) EXPECT_EQ(box_default_answer(c.buttons, d), c.defaults[d]) << "default " << d;
    EXPECT_EQ(box_default_answer(c.buttons, 9), c.shown.front());
    EXPECT_EQ(box_escape_answer(c.buttons), c.escape);
    EXPECT_EQ(box_close_answer(c.buttons), c.close);
    for (size_t i = 0; i < c.shown.size(); ++i) EXPECT_EQ(box_answer_number(c.buttons, c.shown[i]), c.numbers[i]);
  }
}

TEST(BoxRules, HeadlessTwinTakesFittingScriptedAnswersElseTheDefault) {
  HeadlessDialogs d(false);
  d.script_answers({A::cancel, A::yes});
  MessageBoxRequest r;
  r.text = "q";
  r.buttons = BoxButtons::ok_cancel;
  EXPECT_EQ(d.message_box(r), A::cancel);
  EXPECT_EQ(d.message_box(r), A::ok);  // Yes is no button of an OK/Cancel box
  r.buttons = BoxButtons::yes_no_cancel;
  r.default_button = 3;
  EXPECT_EQ(d.message_box(r), A::cancel);  // past the scripted answers: the default
  EXPECT_EQ(d.questions().size(), 3u);
}

}  // namespace
}  // namespace mv
