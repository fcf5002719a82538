/*
 * Gives scripted answers to each question the engine would put to the player. The answers live in
 * the engine's ScriptedAnswers state: set_scripted_answers stores a list built by
 * parse_scripted_answers and restarts its cursor, and each answer function takes the next entry
 * through take, which advances the cursor even when the entry's kind does not fit. Past the list,
 * the unattended flag chooses between a default and the player: boxes go to the platform dialogs,
 * while input dialogs and menus return nullopt for the caller to ask. A misfit and every default
 * taken unattended each print one stderr line.
 */
#include "host/scripted_answers.h"

#include <cstdio>
#include <utility>

#include "host/engine_records.h"
#include "host/frame_loop.h"
#include "host/subsystem_state.h"
#include "platform/box_rules.h"
#include "services/line_editing.h"

namespace mv {

// These specialisations create and free the per-engine state of this type.
template <>
ScriptedAnswers* new_state<ScriptedAnswers>() {
  return new ScriptedAnswers();
}
template <>
void delete_state<ScriptedAnswers>(ScriptedAnswers* state) noexcept {
  delete state;
}

namespace {

// The answer's kind as --answers writes it, for the stderr line of an answer that does not fit.
std::string describe(const ScriptedAnswer& a) {
  switch (a.kind) {
    case ScriptedAnswer::Kind::text: return "text:";
    // A menu answer shows its number, as in "menu:3"; a button shows its answer name.
    case ScriptedAnswer::Kind::menu: return "menu:" + std::to_string(a.menu);
    default: return std::string(answer_name(a.button));
  }
}

// Flushed at once so the line is out even if the run ends right after.
void say(const std::string& line) {
  std::fprintf(stderr, "mvengine: %s\n", line.c_str());
  std::fflush(stderr);
}

// The next answer, or null past the list; an answer of another kind than `wanted` is used up
// and reported, and null is returned with `misfit` set.
const ScriptedAnswer* take(Engine& engine, ScriptedAnswer::Kind wanted, std::string_view asker, bool& misfit) {
  ScriptedAnswers& s = scripted_answers(engine);
  misfit = false;
  // Past the end nothing is used up and misfit stays false, so the caller goes on to its
  // unattended or attended path.
  if (s.next >= s.list.size()) return nullptr;
  // The cursor moves before the kind is checked, so a misfit entry is used up; next then counts
  // from 1, which is the number printed.
  const ScriptedAnswer& a = s.list[s.next++];
  if (a.kind == wanted) return &a;
  misfit = true;
  say("answer " + std::to_string(s.next) + " (" + describe(a) + ") does not fit the " + std::string(asker) +
      ": taking its default");
  return nullptr;
}

bool unattended(Engine& engine) { return scripted_answers(engine).unattended; }

Dialogs::Answer answer_box(Engine& engine, const MessageBoxRequest& request, std::string_view asker,
                           Dialogs::Answer (*ask)(Dialogs&, const MessageBoxRequest&)) {
  const Dialogs::Answer fallback = box_default_answer(request.buttons, request.default_button);
  bool misfit = false;
  if (const ScriptedAnswer* a = take(engine, ScriptedAnswer::Kind::button, asker, misfit)) {
    // A button answer counts only if the box has that button: "yes" on an ok/cancel box is
    // reported and the default is taken.
    for (Dialogs::Answer b : box_buttons(request.buttons))
      if (b == a->button) return b;
    say("answer " + std::to_string(scripted_answers(engine).next) + " (" + describe(*a) + ") is not a button of the " +
        std::string(asker) + ": taking its default");
    return fallback;
  }
  // A misfit has already printed its line, so the default goes back with no second report.
  if (misfit) return fallback;
  if (unattended(engine)) {
    say("no answer left: the " + std::string(asker) + " takes " + std::string(answer_name(fallback)));
    return fallback;
  }
  Dialogs* dialogs = platform_dialogs(engine);
  // With no platform dialogs, the default answer is returned.
  return dialogs ? ask(*dialogs, request) : fallback;
}

}  // namespace

bool parse_scripted_answers(std::string_view list, std::vector<ScriptedAnswer>& out, std::string& error) {
  out.clear();
  // Split on commas that are not escaped; "\," and "\\" stand for themselves.
  std::vector<std::string> items(1);
  for (size_t i = 0; i < list.size(); ++i) {
    // Only "\," and "\\" are collapsed, before any kind is decided; another backslash stays.
    // "text:a\,b,ok" gives "text:a,b" and "ok", while an empty list or a trailing comma leaves an
    // empty item, rejected below as unknown.
    if (list[i] == '\\' && i + 1 < list.size() && (list[i + 1] == ',' || list[i + 1] == '\\')) {
      items.back() += list[++i];
    } else if (list[i] == ',') {
      items.emplace_back();
    } else {
      items.back() += list[i];
    }
  }
  for (const std::string& item : items) {
    ScriptedAnswer a;
    // Button answers keep the default kind.
    if (item == "ok" || item == "cancel" || item == "yes" || item == "no") {
      a.button = item == "ok"       ? Dialogs::Answer::ok
                 : item == "cancel" ? Dialogs::Answer::cancel
                 : item == "yes"    ? Dialogs::Answer::yes
                                    : Dialogs::Answer::no;
    } else if (item.rfind("text:", 0) == 0) {
      a.kind = ScriptedAnswer::Kind::text;
      a.text = item.substr(5);
    } else if (item.rfind("menu:", 0) == 0) {
      a.kind = ScriptedAnswer::Kind::menu;
      const std::string digits = item.substr(5);
      // At most nine digits keeps the value below 10^9, so stoll cannot throw and the int cast in
      // next_menu_answer fits.
      if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) {
        error = "menu answers need a whole number from 0, not '" + item + "'";
        return false;
      }
      a.menu = std::stoll(digits);
    } else {
      error = "unknown answer '" + item + "' (ok, cancel, yes, no, text:TEXT or menu:N)";
      return false;
    }
    out.push_back(std::move(a));
  }
  return true;
}

void set_scripted_answers(Engine& engine, std::vector<ScriptedAnswer> list, bool unattended) {
  ScriptedAnswers& s = scripted_answers(engine);
  // A new list always restarts at its first answer.
  s.list = std::move(list);
  s.next = 0;
  s.unattended = unattended;
}

Dialogs::Answer answer_message_box(Engine& engine, const MessageBoxRequest& request) {
  return answer_box(engine, request, "message box",
                    [](Dialogs& d, const MessageBoxRequest& r) { return d.message_box(r); });
}

Dialogs::Answer answer_yes_no(Engine& engine, std::string_view text, std::string_view caption, bool default_yes) {
  MessageBoxRequest request;
  request.text = text;
  request.caption = caption;
  request.buttons = BoxButtons::yes_no;
  // 1 marks Yes as the default and 2 No; the lambda below turns it back into default_yes for the
  // platform.
  request.default_button = default_yes ? 1 : 2;
  return answer_box(engine, request, "quit question", [](Dialogs& d, const MessageBoxRequest& r) {
    return d.ask_yes_no(r.text, r.caption, r.default_button == 1);
  });
}

std::optional<std::string> answer_input_dialog(Engine& engine, std::string_view default_text, size_t limit) {
  bool misfit = false;
  if (const ScriptedAnswer* a = take(engine, ScriptedAnswer::Kind::text, "input dialog", misfit)) {
    // The answer is inserted into an empty LineEditor bounded by limit, whose text is returned.
    LineEditor editor("", limit);
    editor.insert(a->text);
    return editor.text();
  }
  // A misfit takes the default text silently, its line already written; only the unattended end of
  // the list prints.
  if (misfit || unattended(engine)) {
    if (!misfit) say("no answer left: the input dialog takes its default text");
    // The default text goes through a LineEditor with the same limit as a scripted one.
    return LineEditor(default_text, limit).text();
  }
  return std::nullopt;
}

std::optional<int> next_menu_answer(Engine& engine) {
  bool misfit = false;
  if (const ScriptedAnswer* a = take(engine, ScriptedAnswer::Kind::menu, "popup menu", misfit)) return int(a->menu);
  // A misfit answer dismisses the menu instead of asking.
  if (misfit) return 0;
  // Menus are drawn in the game's own window, so a windowed run lets the player choose even
  // when boxes are turned off.
  if (unattended(engine) && !frame_state(engine).windowed) {
    say("no answer left: the popup menu is dismissed");
    return 0;
  }
  // nullopt lets the caller show the menu to the player: in an attended run, or an unattended
  // windowed one.
  return std::nullopt;
}

}  // namespace mv
