/*
 * Records every error, message and question a dialog would show, in lists a test can read. Errors
 * and messages are optionally echoed to stderr after their code page 932 text is converted to
 * UTF-8. Answers come from a queue consumed in order, and once the queue is spent each request's
 * default is used; error dialogs pick edit or exit without asking.
 */
#include <cstdio>

#include <algorithm>

#include "platform/box_rules.h"
#include "platform/dialogs.h"
#include "platform/text_codec.h"

namespace mv {

void HeadlessDialogs::show_error(uint32_t number, std::string_view text) {
  errors_.emplace_back(text);
  error_numbers_.push_back(number);
  if (echo_) {
    std::string utf8 = cp932_to_utf8(text);
    std::fprintf(stderr, "error %06u\n%s\n", unsigned(number), utf8.c_str());
    std::fflush(stderr);
  }
}

ErrorChoice HeadlessDialogs::show_error_dialog(const ErrorDialogRequest& request) {
  show_error(request.number, request.text);
  edit_buttons_.push_back(request.edit);
  // Edit is chosen only when dialog exits are not forced, the request is not a retry and its edit
  // button is the default choice; every other case exits.
  bool edit = !dialog_exits_ && !request.retry && request.edit == EditButton::default_choice;
  return edit ? ErrorChoice::edit : ErrorChoice::exit;
}

void HeadlessDialogs::show_message(std::string_view text, std::string_view caption) {
  messages_.emplace_back(text);
  if (echo_) {
    std::string utf8 = cp932_to_utf8(text);
    std::string title = cp932_to_utf8(caption);
    std::fprintf(stderr, "message%s%s\n%s\n", title.empty() ? "" : ": ", title.c_str(), utf8.c_str());
    std::fflush(stderr);
  }
}

Dialogs::Answer HeadlessDialogs::ask_yes_no(std::string_view text, std::string_view, bool default_yes) {
  questions_.emplace_back(text);
  if (next_answer_ < answers_.size()) return answers_[next_answer_++];
  return default_yes ? Answer::yes : Answer::no;
}

Dialogs::Answer HeadlessDialogs::message_box(const MessageBoxRequest& request) {
  questions_.emplace_back(request.text);
  const std::vector<Answer> buttons = box_buttons(request.buttons);
  if (next_answer_ < answers_.size()) {
    const Answer given = answers_[next_answer_++];
    // A queued answer that is not one of the box's buttons is still consumed, but the box's
    // default answer is returned instead.
    if (std::find(buttons.begin(), buttons.end(), given) != buttons.end()) return given;
  }
  return box_default_answer(request.buttons, request.default_button);
}

}  // namespace mv
