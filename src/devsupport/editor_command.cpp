/*
 * Builds the argument vector that opens a file at a given line in the user's editor; nothing is
 * run here. find_editor takes the program from VISUAL or EDITOR. Failing those, it uses the
 * desktop's default application for text/plain, found through the XDG list files and desktop
 * entries. editor_command then prepends a terminal wrapper when needed and copies the program's
 * own arguments, expanding field codes for desktop entries. Finally it appends the path and line
 * in the form editor_arguments knows for that program.
 */
#include "devsupport/editor_command.h"

#include <fstream>
#include <sstream>

#include "common/cp932.h"

namespace mv {
namespace {

// One row of the line-jump table. In parameters, %s is the path, %d the line and %c marks quoting,
// as read by expand_editor_template.
struct EditorTemplate {
  const char* name;
  const char* parameters;
};

// The editors that know how to jump to a line, tried in this order; names match without
// regard to case.
constexpr EditorTemplate kEditorTemplates[] = {
    {"apsaly.exe", " /j%d %s"},         {"EmEditor.exe", " %c%s%c /l %d"},  {"Ginnie.exe", " %c%s%c /r%d"},
    {"GinnieFE.exe", " %c%s%c /r%d"},   {"Jcref.exe", " %c%s%c /r%d"},      {"JmEdit2.exe", " %c%s%c/%d"},
    {"K2Editor.exe", " %s /j%d"},       {"MIW.exe", " %c%s+%d%c"},          {"oseditor2.exe", " /j%d %s"},
    {"otbedit.exe", " %s /r%d"},        {"QXW32.exe", " -J%d %c%s%c"},      {"tepa.exe", " /j%d %c%s%c"},
    {"TeraPad.exe", " /jl=%d %s"},      {"whinny.exe", " %c%s/%d%c"},       {"WZEDITOR.exe", " %s /j%d"},
    {"sakura.exe", " %c%s%c -Y=%d"},    {"hidemaru.exe", " /j%d %c%s%c"},
};

// Editors of this system that take the line as +N before the path, and those that run in a
// terminal.
constexpr const char* kPlusLineEditors[] = {"vi", "vim", "nvim", "nano", "emacs", "gedit"};
// editor_command wraps these in x-terminal-emulator -e even when no entry marks them Terminal.
constexpr const char* kTerminalEditors[] = {"vi", "vim", "nvim", "nano"};

template <size_t N>
bool named_in(std::string_view name, const char* const (&names)[N]) {
  for (const char* n : names)
    if (name == n) return true;
  return false;
}

std::vector<std::string> split_blanks(std::string_view s) {
  // There is no quoting, and runs of blanks make no empty items: "  prog  -w " gives {"prog",
  // "-w"}.
  std::vector<std::string> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    size_t start = i;
    while (i < s.size() && s[i] != ' ' && s[i] != '\t') ++i;
    if (i > start) out.emplace_back(s.substr(start, i - start));
  }
  return out;
}

// The value escapes of a desktop entry string: \s \n \t \r \\.
std::string unescape_entry_value(std::string_view v) {
  // Unknown escapes keep their backslash, and a lone trailing backslash is copied, so "a\sb\q"
  // becomes "a b\q".
  std::string out;
  for (size_t i = 0; i < v.size(); ++i) {
    if (v[i] != '\\' || i + 1 >= v.size()) {
      out += v[i];
      continue;
    }
    char c = v[++i];
    switch (c) {
      case 's': out += ' '; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case '\\': out += '\\'; break;
      default: out += '\\'; out += c; break;
    }
  }
  return out;
}

std::string home_or(const EnvironmentLookup& env, const char* variable, const char* below_home) {
  // A set, non-empty variable wins. Otherwise the result is HOME plus below_home, or an empty
  // string without HOME, which find_editor then skips.
  if (const char* v = env(variable); v && *v) return v;
  const char* home = env("HOME");
  return home && *home ? std::string(home) + below_home : std::string();
}

std::vector<std::string> folder_list(const EnvironmentLookup& env, const char* variable, const char* fallback) {
  // The fallback applies when the variable is unset or empty. Empty components are dropped, and
  // the <= lets the last component be taken: "a::b" gives {"a", "b"}.
  const char* v = env(variable);
  std::string_view list = v && *v ? v : fallback;
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(':', start);
    if (end == std::string_view::npos) end = list.size();
    if (end > start) out.emplace_back(list.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// The key=value pairs of one group of an ini-style file; empty when the file cannot be read.
std::vector<std::pair<std::string, std::string>> read_group(const std::string& path, std::string_view group) {
  // Only lines holding '=' under the exactly matching [group] header count. Keys lose trailing
  // spaces and values leading ones. A CR is cut so CRLF files work, comments must start in the
  // first column, and repeated keys are all returned in order.
  std::vector<std::pair<std::string, std::string>> out;
  std::ifstream f(path);
  std::string line;
  bool inside = false;
  while (std::getline(f, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      inside = line == "[" + std::string(group) + "]";
      continue;
    }
    size_t eq = line.find('=');
    if (!inside || eq == std::string::npos) continue;
    std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    while (!key.empty() && key.back() == ' ') key.pop_back();
    while (!value.empty() && value.front() == ' ') value.erase(0, 1);
    out.emplace_back(key, value);
  }
  return out;
}

// The desktop ids a mimeapps.list or defaults.list names for a type, in order.
std::vector<std::string> default_ids(const std::string& path, std::string_view type) {
  std::vector<std::string> ids;
  // Every matching key line adds its ids, split at ';' with empty pieces skipped:
  // "a.desktop;b.desktop;" gives two ids.
  for (const auto& [key, value] : read_group(path, "Default Applications")) {
    if (key != type) continue;
    std::stringstream list(value);
    std::string id;
    while (std::getline(list, id, ';'))
      if (!id.empty()) ids.push_back(id);
  }
  return ids;
}

// Reads the desktop entry with this id from the applications folders; empty when none is
// found, it has no usable Exec or its quoting is broken.
std::optional<EditorProgram> desktop_entry(const std::vector<std::string>& application_dirs, const std::string& id) {
  // Ids holding a '/' are refused, so each lookup stays a plain file name inside an applications
  // folder.
  if (id.find('/') != std::string::npos) return std::nullopt;
  for (const std::string& dir : application_dirs) {
    auto entry = read_group(dir + "/" + id, "Desktop Entry");
    // The first folder whose file has a Desktop Entry group decides. If its Exec is missing, empty
    // or badly quoted, the search ends without trying later folders.
    if (entry.empty()) continue;
    EditorProgram program;
    program.desktop_entry = true;
    std::optional<std::vector<std::string>> argv;
    for (const auto& [key, value] : entry) {
      // String escapes are undone before the Exec quoting is parsed. With repeated Exec keys, the
      // last one wins.
      if (key == "Exec") argv = parse_desktop_exec(unescape_entry_value(value));
      if (key == "Terminal") program.terminal = value == "true";
    }
    if (!argv || argv->empty()) return std::nullopt;
    program.argv = std::move(*argv);
    return program;
  }
  return std::nullopt;
}

bool is_file_field_code(std::string_view arg) { return arg == "%f" || arg == "%F" || arg == "%u" || arg == "%U"; }

// Field codes inside an argument: %% is a percent sign, the file codes become the path, the
// others (icon, name, entry location, deprecated codes) stand for nothing.
std::string expand_field_codes(std::string_view arg, std::string_view path) {
  // Example: "--file=%f" with path /p gives "--file=/p", "%i" gives nothing, and a '%' at the very
  // end is kept.
  std::string out;
  for (size_t i = 0; i < arg.size(); ++i) {
    if (arg[i] != '%' || i + 1 >= arg.size()) {
      out += arg[i];
      continue;
    }
    char c = arg[++i];
    if (c == '%')
      out += '%';
    else if (c == 'f' || c == 'F' || c == 'u' || c == 'U')
      out += path;
  }
  return out;
}

}  // namespace

std::vector<std::string> expand_editor_template(std::string_view tmpl, std::string_view path, int line) {
  std::vector<std::string> out;
  std::string current;
  bool quoted = false, have = false;
  for (size_t i = 0; i < tmpl.size(); ++i) {
    char c = tmpl[i];
    if (c == '%' && i + 1 < tmpl.size()) {
      char code = tmpl[++i];
      // A code always opens an argument, so a lone "%c%c" yields one empty argument.
      have = true;
      if (code == 'c')
        quoted = !quoted;
      else if (code == 's')
        current += path;
      else if (code == 'd')
        current += std::to_string(line);
      else
        current += code;
      continue;
    }
    if (c == ' ' && !quoted) {
      if (have) out.push_back(current);
      current.clear();
      have = false;
      continue;
    }
    current += c;
    have = true;
  }
  if (have) out.push_back(current);
  return out;
}

std::string_view program_base_name(std::string_view program) {
  size_t slash = program.rfind('/');
  return slash == std::string_view::npos ? program : program.substr(slash + 1);
}

std::vector<std::string> editor_arguments(std::string_view program_name, std::string_view path, int line) {
  for (const EditorTemplate& t : kEditorTemplates)
    if (ascii_equal_ci(program_name, t.name)) return expand_editor_template(t.parameters, path, line);
  const std::string n = std::to_string(line);
  if (named_in(program_name, kPlusLineEditors)) return {"+" + n, std::string(path)};
  if (program_name == "kate") return {"-l", n, std::string(path)};
  if (program_name == "code") return {"-g", std::string(path) + ":" + n};
  return {std::string(path)};
}

// Blanks split only outside double quotes, and a quoted part joins the text around it: a"b c"d
// gives "ab cd", and "" gives one empty argument. Outside quotes a backslash is literal. An
// unterminated quote makes the whole line invalid.
std::optional<std::vector<std::string>> parse_desktop_exec(std::string_view exec) {
  std::vector<std::string> out;
  std::string current;
  bool have = false;
  size_t i = 0;
  while (i < exec.size()) {
    char c = exec[i];
    if (c == ' ' || c == '\t') {
      if (have) out.push_back(current);
      current.clear();
      have = false;
      ++i;
      continue;
    }
    if (c == '"') {
      have = true;
      ++i;
      bool closed = false;
      while (i < exec.size()) {
        char q = exec[i++];
        if (q == '"') {
          closed = true;
          break;
        }
        // Inside quotes a backslash escapes ", `, $ and itself.
        if (q == '\\' && i < exec.size() &&
            (exec[i] == '"' || exec[i] == '`' || exec[i] == '$' || exec[i] == '\\'))
          q = exec[i++];
        current += q;
      }
      if (!closed) return std::nullopt;
      continue;
    }
    current += c;
    have = true;
    ++i;
  }
  if (have) out.push_back(current);
  return out;
}

std::optional<EditorProgram> find_editor(const EnvironmentLookup& env) {
  // VISUAL is tried before EDITOR, and a variable that is unset or only blanks falls through.
  // Programs taken from these variables are never treated as desktop entries, so their arguments
  // pass unchanged.
  for (const char* variable : {"VISUAL", "EDITOR"}) {
    const char* v = env(variable);
    if (!v) continue;
    std::vector<std::string> argv = split_blanks(v);
    if (!argv.empty()) return EditorProgram{std::move(argv), false, false};
  }
  // The desktop default: mimeapps.list in the configuration folders, then in the data folders'
  // applications, then their defaults.list; the first entry that can be read wins.
  const std::string config_home = home_or(env, "XDG_CONFIG_HOME", "/.config");
  const std::string data_home = home_or(env, "XDG_DATA_HOME", "/.local/share");
  std::vector<std::string> lists, application_dirs;
  if (!config_home.empty()) lists.push_back(config_home + "/mimeapps.list");
  for (const std::string& d : folder_list(env, "XDG_CONFIG_DIRS", "/etc/xdg")) lists.push_back(d + "/mimeapps.list");
  if (!data_home.empty()) application_dirs.push_back(data_home + "/applications");
  for (const std::string& d : folder_list(env, "XDG_DATA_DIRS", "/usr/local/share:/usr/share"))
    application_dirs.push_back(d + "/applications");
  for (const std::string& d : application_dirs) lists.push_back(d + "/mimeapps.list");
  for (const std::string& d : application_dirs) lists.push_back(d + "/defaults.list");
  // Ids that do not resolve to a usable entry are skipped, so a later id or list can still win.
  for (const std::string& list : lists)
    for (const std::string& id : default_ids(list, "text/plain"))
      if (auto program = desktop_entry(application_dirs, id)) return program;
  return std::nullopt;
}

std::vector<std::string> editor_command(const EditorProgram& editor, std::string_view path, int line) {
  std::vector<std::string> argv;
  if (editor.argv.empty()) return argv;
  const std::string_view name = program_base_name(editor.argv[0]);
  // The wrapper is added when the entry has Terminal=true or when the program's base name is one
  // of the terminal editors.
  if (editor.terminal || named_in(name, kTerminalEditors)) argv = {"x-terminal-emulator", "-e"};
  argv.push_back(editor.argv[0]);
  for (size_t i = 1; i < editor.argv.size(); ++i) {
    if (!editor.desktop_entry) {
      argv.push_back(editor.argv[i]);
      continue;
    }
    if (is_file_field_code(editor.argv[i])) continue;
    std::string arg = expand_field_codes(editor.argv[i], path);
    // An argument that expands to nothing, such as "%i", is dropped, but one that was empty to
    // begin with is kept.
    if (!arg.empty() || editor.argv[i].empty()) argv.push_back(std::move(arg));
  }
  for (std::string& a : editor_arguments(name, path, line)) argv.push_back(std::move(a));
  return argv;
}

}  // namespace mv
