#pragma once
// The command line that opens a script source at its failing line in the developer's editor:
// which editor ($VISUAL, $EDITOR, then the desktop's default for text files) and how each known
// editor is told the line. Everything here is a pure function of its inputs; nothing is run.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mv {

// The editor as found: its program and leading arguments, and whether it needs a terminal.
struct EditorProgram {
  std::vector<std::string> argv;  // argv[0]: a path or a name looked up on PATH
  bool terminal = false;          // the desktop entry says Terminal=true
  bool desktop_entry = false;     // argv came from an Exec line: its field codes are expanded
};

// Looks up an environment variable; null when unset.
using EnvironmentLookup = std::function<const char*(const char*)>;

// Expands an editor's parameter template (%d the line, %s the path, %c a double quote) into
// arguments: split at spaces outside %c pairs, the quotes removed, %s never split.
std::vector<std::string> expand_editor_template(std::string_view tmpl, std::string_view path, int line);

// The arguments after the program that open `path` at `line` for an editor of this file name:
// the known Windows editors by their templates, then vi, vim, nvim, nano, emacs, gedit
// (+N path), kate (-l N path), code (-g path:N); any other gets the path alone.
std::vector<std::string> editor_arguments(std::string_view program_name, std::string_view path, int line);

// The file name part of a program path (after the last '/').
std::string_view program_base_name(std::string_view program);

// A desktop entry's Exec value (after the entry's own escapes) split into arguments by its
// quoting rules; field codes are kept as written. Empty when the quoting is broken.
std::optional<std::vector<std::string>> parse_desktop_exec(std::string_view exec);

// The editor for text files: $VISUAL, then $EDITOR (each split at blanks, no shell), then the
// desktop default for text/plain from the mimeapps.list files of the XDG folders and its
// desktop entry. Empty when none is found.
std::optional<EditorProgram> find_editor(const EnvironmentLookup& env);

// The whole command: the program, its own arguments (desktop field codes for files dropped),
// the line arguments; terminal editors run through x-terminal-emulator -e.
std::vector<std::string> editor_command(const EditorProgram& editor, std::string_view path, int line);

}  // namespace mv
