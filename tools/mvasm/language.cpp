/*
 * Holds the language's fixed vocabularies and its type rules for statements: the reserved words,
 * the nine assignment operators and their indexes, the names of system values and their numbers,
 * and the checks that assignments and command arguments fit their types. assignment_operator and
 * assignment_operator_text share one order, so an index maps back to the same text.
 */
#include "language.h"

#include <map>

namespace mv::asmtool {

bool is_reserved_word(const std::string& w) {
  static const char* const kWords[] = {"if",   "elif", "else",  "end",    "while", "loop", "break",
                                       "continue", "goto", "call", "return", "say", "var", "global",
                                       "local", "label", "int", "integer", "real", "text", "string",
                                       "str", "num", "ref", "raw"};
  for (const char* k : kWords)
    if (w == k) return true;
  return false;
}

// The index is the position in the list, so "+=" gives 1 and "^=" gives 8.
int assignment_operator(const std::string& t) {
  static const char* const kOps[] = {"=", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^="};
  for (int i = 0; i < 9; ++i)
    if (t == kOps[i]) return i;
  return -1;
}

const char* assignment_operator_text(int op) {
  static const char* const kOps[] = {"=", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^="};
  return op >= 0 && op < 9 ? kOps[op] : nullptr;
}

// Exact names are looked up first; then "key." or "press." followed by the j-th standard key name
// gives 81 + j or 215 + j; a name matching neither gives -1.
int named_system_value(const std::string& name) {
  static const std::map<std::string, int> kNames = {
      {"time", 0},          {"millis", 1},        {"sound_on", 4},      {"pi", 10},
      {"debug_mode", 11},   {"command_line", 12}, {"dropped_file", 14}, {"dropped_count", 15},
      {"loop_count", 32},   {"arg_int", 34},      {"arg_real", 35},     {"arg_text", 36},
      {"ret_int", 38},      {"ret_real", 39},     {"ret_text", 40},     {"project_dir", 50},
      {"game_dir", 51},     {"screen_width", 54}, {"screen_height", 55}, {"close_request", 57},
      {"message_text", 58}, {"message_codes", 59}, {"thread_name", 61}, {"char", 63},
      {"display_base", 64}, {"sound_base", 65},   {"script_base", 66},  {"menu_base", 67},
      {"menu_command", 68}, {"mouse_x", 69},      {"mouse_y", 73},      {"key_frames", 78},
      {"last_key", 79},     {"last_click", 80},
  };
  auto it = kNames.find(name);
  if (it != kNames.end()) return it->second;
  // key.NAME: frames the key has been down (or up, negative); press.NAME: presses so far.
  for (const auto& [prefix, base] : {std::pair<std::string, int>{"key.", 81}, {"press.", 215}}) {
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    const std::vector<std::string>& keys = standard_key_name_list();
    for (size_t j = 0; j < keys.size(); ++j)
      if (keys[j] == name.substr(prefix.size())) return base + int(j);
  }
  return -1;
}

// Type and array sizes come from system_value; known stays true, so index counts on system arrays
// are checked.
VarInfo system_var_info(int n) {
  SystemValue s = system_value(n);
  VarInfo v;
  v.number = uint16_t(n);
  v.type = ValueType(s.type);
  v.sizes = s.sizes;
  return v;
}

// op is an assignment_operator index; a text target takes a text value with '=' (0) or '+=' (1)
// only, while a number target takes any number with any operator.
void check_assignment(const CompiledExpression& target, int op, const CompiledExpression& value) {
  if (target.type == ValueType::Text) {
    if (value.type != ValueType::Text) throw AsmError{"type mismatch: a text variable takes a text value"};
    if (op != 0 && op != 1) throw AsmError{"a text variable takes only '=' and '+='"};
  } else if (value.type == ValueType::Text) {
    throw AsmError{"type mismatch: a number variable takes a number value"};
  }
}

// Label and call-label arguments are written as text; destination and declared arguments must be a
// single variable access; other kinds are not checked here.
void check_argument(const CommandInfo& command, const ArgInfo& arg, const CompiledExpression& value) {
  std::string where = "argument '" + arg.name + "' of '" + command.name + "'";
  switch (arg.kind) {
    case ArgKind::Number:
      if (value.type == ValueType::Text) throw AsmError{"type mismatch: " + where + " takes a number"};
      break;
    case ArgKind::Text:
    case ArgKind::Label:
    case ArgKind::CallLabel:
      if (value.type != ValueType::Text) throw AsmError{"type mismatch: " + where + " takes a text"};
      break;
    case ArgKind::Destination:
    case ArgKind::Declared:
      if (!value.is_variable) throw AsmError{where + " takes a variable"};
      break;
    default: break;
  }
}

}  // namespace mv::asmtool
