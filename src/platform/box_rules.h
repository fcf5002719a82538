#pragma once
// What a message box offers and how each way of closing it answers: the button sets, the default
// button, Escape and the close box. Shared by every Dialogs implementation and the answer queue.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/dialogs.h"

namespace mv {

// The buttons in the order they are shown.
std::vector<Dialogs::Answer> box_buttons(BoxButtons buttons);

// The default button: button 2 or 3 when asked for and the box has it, else the first.
Dialogs::Answer box_default_answer(BoxButtons buttons, int default_button);

// Escape presses Cancel, or OK on a box with only OK; a Yes/No box ignores it (nullopt).
std::optional<Dialogs::Answer> box_escape_answer(BoxButtons buttons);

// The close box: OK on an OK box, Cancel where there is one, No on a Yes/No box.
Dialogs::Answer box_close_answer(BoxButtons buttons);

// The number a script receives: OK 1 and Cancel 2 on OK boxes; Yes 1, No 2, Cancel 3 on Yes/No boxes.
int64_t box_answer_number(BoxButtons buttons, Dialogs::Answer answer);

// The button's text as the box shows it, in UTF-8: "OK", "キャンセル", "はい", "いいえ".
std::string_view box_button_text(Dialogs::Answer answer);

// The answer's name in answer lists and on stderr: ok, cancel, yes, no.
std::string_view answer_name(Dialogs::Answer answer);

}  // namespace mv
