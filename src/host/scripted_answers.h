#pragma once
// Answers given on the command line (--answers) to whatever would wait for the player: message
// boxes, the quit question, input dialogs and popup menus, taken in the order they ask. Past the
// list, an unattended run (headless, or boxes turned off) takes the default button, the default
// text or dismissal and says so on stderr, one line each; an attended run asks the player.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dialogs.h"

namespace mv {

class Engine;

struct ScriptedAnswer {
  enum class Kind : uint8_t { button, text, menu };
  Kind kind = Kind::button;
  Dialogs::Answer button = Dialogs::Answer::ok;  // button: ok, cancel, yes, no
  std::string text;                              // text: the input dialog's answer (CP932 once set)
  int64_t menu = 0;                              // menu: the chosen command id, 0 dismisses
};

struct ScriptedAnswers {
  std::vector<ScriptedAnswer> list;
  size_t next = 0;
  bool unattended = false;
};

// Parses a comma-separated list: ok, cancel, yes, no, text:TEXT (a comma in TEXT written "\,",
// a backslash "\\"), menu:N (N a whole number from 0). False with the reason in `error`.
bool parse_scripted_answers(std::string_view list, std::vector<ScriptedAnswer>& out, std::string& error);

// Gives the engine its answers (texts already in CP932) and says whether nobody is there.
void set_scripted_answers(Engine& engine, std::vector<ScriptedAnswer> list, bool unattended);

// A script's message box: the next answer when it is one of the box's buttons; past the list,
// the default button (unattended) or the player's choice through the engine's dialogs.
Dialogs::Answer answer_message_box(Engine& engine, const MessageBoxRequest& request);

// A Yes/No question (the quit question) in the same way; `default_yes` picks the default.
Dialogs::Answer answer_yes_no(Engine& engine, std::string_view text, std::string_view caption, bool default_yes);

// An input dialog: the next text answer (cut to `limit` bytes on a character boundary, 0 no
// limit below the answer's room); past the list, the default text when unattended; nullopt when
// the player is to be asked.
std::optional<std::string> answer_input_dialog(Engine& engine, std::string_view default_text, size_t limit);

// A popup menu's choice: the next menu:N answer; past the list, 0 (dismissed) in an unattended
// run without windows; nullopt when the player is to choose. Bind it as [&engine] { return next_menu_answer(engine); }.
std::optional<int> next_menu_answer(Engine& engine);

}  // namespace mv
