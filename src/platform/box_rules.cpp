/*
 * Rules for message boxes, shared by the dialog services: which buttons each kind shows, its
 * default answer, what Escape and closing give, the number each answer maps to, and button labels.
 * Dialogs::message_box itself shows nothing and answers with the default.
 */
#include "platform/box_rules.h"

#include <algorithm>

namespace mv {

using Answer = Dialogs::Answer;

std::vector<Answer> box_buttons(BoxButtons buttons) {
  switch (buttons) {
    case BoxButtons::ok_cancel: return {Answer::ok, Answer::cancel};
    case BoxButtons::yes_no: return {Answer::yes, Answer::no};
    case BoxButtons::yes_no_cancel: return {Answer::yes, Answer::no, Answer::cancel};
    default: return {Answer::ok};
  }
}

Answer box_default_answer(BoxButtons buttons, int default_button) {
  std::vector<Answer> all = box_buttons(buttons);
  // default_button counts from 1, so 1, 0 or a number beyond the buttons gives the first;
  // yes_no_cancel with 3 gives cancel.
  if (default_button >= 2 && size_t(default_button) <= all.size()) return all[size_t(default_button) - 1];
  return all.front();
}

std::optional<Answer> box_escape_answer(BoxButtons buttons) {
  // A yes/no box has no Escape answer, although closing it answers no.
  if (buttons == BoxButtons::yes_no) return std::nullopt;
  return box_close_answer(buttons);
}

Answer box_close_answer(BoxButtons buttons) {
  switch (buttons) {
    case BoxButtons::ok: return Answer::ok;
    case BoxButtons::yes_no: return Answer::no;
    default: return Answer::cancel;
  }
}

int64_t box_answer_number(BoxButtons buttons, Answer answer) {
  // Boxes with OK map cancel to 2 and OK to 1; the others map yes to 1, no to 2 and cancel to 3.
  if (buttons == BoxButtons::ok || buttons == BoxButtons::ok_cancel) return answer == Answer::cancel ? 2 : 1;
  switch (answer) {
    case Answer::no: return 2;
    case Answer::cancel: return 3;
    default: return 1;
  }
}

std::string_view box_button_text(Answer answer) {
  switch (answer) {
    case Answer::yes: return "はい";
    case Answer::no: return "いいえ";
    case Answer::cancel: return "キャンセル";
    default: return "OK";
  }
}

std::string_view answer_name(Answer answer) {
  switch (answer) {
    case Answer::yes: return "yes";
    case Answer::no: return "no";
    case Answer::cancel: return "cancel";
    default: return "ok";
  }
}

Answer Dialogs::message_box(const MessageBoxRequest& request) {
  return box_default_answer(request.buttons, request.default_button);
}

}  // namespace mv
