/*
 * Command 6 decodes its arguments, shows the cursor, then either runs the one-line input dialog
 * (when argument 16 is given) or shows a message box, and writes the outcome into the game's
 * variables. The input branch asks answer_input_dialog first and shows run_input_dialog only when
 * that gives nothing. The box branch turns the chosen button into a number through
 * box_answer_number.
 */
#include "services/dialog_commands.h"

#include <string>

#include "host/engine_records.h"
#include "host/engine_window.h"
#include "host/scripted_answers.h"
#include "platform/box_rules.h"
#include "script/arguments.h"
#include "script/interpreter.h"
#include "script/variables.h"
#include "services/input_dialog.h"

namespace mv {
namespace {

// Argument ids of command 6.
constexpr int kCaption = 0, kMessage = 1, kDefaultText = 9, kInputVariable = 10, kAnswerVariable = 11;
constexpr int kOkCancel = 13, kYesNo = 14, kYesNoCancel = 15, kInputDialog = 16, kMaxLength = 17;
constexpr int kDefaultButton = 18, kIcon = 19;

// An absent argument gives an empty view. A present one views the slot's own text, so it is only
// valid while the slots are.
std::string_view text_of(const ArgumentSlots& a, int id) {
  const ArgumentSlot* s = a.find(id);
  return s ? std::string_view(s->text) : std::string_view();
}

// When several button arguments are given, the first tested wins: yes/no/cancel, then yes/no, then
// OK/cancel. With none, the box has only OK.
BoxButtons buttons_of(const ArgumentSlots& a) {
  if (a.has(kYesNoCancel)) return BoxButtons::yes_no_cancel;
  if (a.has(kYesNo)) return BoxButtons::yes_no;
  if (a.has(kOkCancel)) return BoxButtons::ok_cancel;
  return BoxButtons::ok;
}

// Only 1 to 4 pick an icon. 0, the default, and any other value give none.
BoxIcon icon_of(int64_t value) {
  switch (value) {
    case 1: return BoxIcon::information;
    case 2: return BoxIcon::question;
    case 3: return BoxIcon::warning;
    case 4: return BoxIcon::error;
    default: return BoxIcon::none;
  }
}

// Returns -1 without touching either variable when neither source gives an answer. On an answer,
// the answer variable gets 1 and the input variable gets the text.
int8_t input_dialog(Engine& engine, const ArgumentSlots& a) {
  const int64_t max_length = a.value_or(kMaxLength, 0);
  InputDialogRequest request;
  request.caption = text_of(a, kCaption);
  request.message = text_of(a, kMessage);
  request.default_text = text_of(a, kDefaultText);
  // A zero or negative maximum length becomes a limit of 0; for example, -5 gives 0.
  request.limit = max_length > 0 ? size_t(max_length) : 0;
  std::optional<std::string> answer = answer_input_dialog(engine, request.default_text, request.limit);
  if (!answer) answer = run_input_dialog(engine, request);
  if (!answer) return -1;
  if (const ArgumentSlot* s = a.find(kAnswerVariable)) store_number_result(engine, s->variable, s->element, 1);
  if (const ArgumentSlot* s = a.find(kInputVariable)) store_text_element(engine, s->variable, s->element, *answer);
  return 0;
}

int8_t message_box_command(Engine& engine) {
  if (decode_arguments(engine) != 0) return -1;
  const ArgumentSlots& a = argument_slots(engine);
  show_cursor_for_box(engine);
  if (a.has(kInputDialog)) return input_dialog(engine, a);
  MessageBoxRequest request;
  request.text = text_of(a, kMessage);
  request.caption = text_of(a, kCaption);
  request.buttons = buttons_of(a);
  // A missing default button argument means button 1.
  request.default_button = int(a.value_or(kDefaultButton, 1));
  request.icon = icon_of(a.value_or(kIcon, 0));
  // The box is owned by the main window, entry 0 of the window list.
  request.owner = windows_state(engine).windows[0].handle;
  const Dialogs::Answer answer = answer_message_box(engine, request);
  if (const ArgumentSlot* s = a.find(kAnswerVariable))
    store_number_result(engine, s->variable, s->element, box_answer_number(request.buttons, answer));
  return 0;
}

}  // namespace

// Only command number 6 is bound here.
void register_dialog_commands(Engine& engine) { register_command(engine, 6, message_box_command); }

}  // namespace mv
