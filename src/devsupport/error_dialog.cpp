/*
 * Shows the error dialog and, in debug mode, lets the developer open the failing script line in an
 * editor. `edit_button_for` picks the button state from the mode flags, and `error_file_path`
 * accepts the report's file only when it resolves inside the game folder. `ShowErrorDialog` shows
 * the dialog in a loop. On edit it builds the command with `find_editor` and `editor_command`,
 * then starts it detached. A failed start marks the request as a retry and shows the dialog again,
 * for at most 16 rounds.
 */
#include "devsupport/error_dialog.h"

#include <cstdlib>
#include <cstdio>
#include <filesystem>

#include "devsupport/compiler_link.h"
#include "host/engine.h"
#include "host/engine_window.h"
#include "host/host_state.h"
#include "platform/launcher.h"
#include "resource/pack_archive.h"
#include "script/compiled_set.h"
#include "script/errors.h"

namespace mv {
namespace {

// A user who presses edit again and again after failed launches is not kept forever.
constexpr int kMaxLaunchAttempts = 16;

// Adapts `getenv` to `EnvironmentLookup`; used when the caller passes no lookup.
const char* process_environment(const char* name) { return std::getenv(name); }

// The editor command for the report's file and line; empty when there is no file inside the
// game folder or no editor.
std::vector<std::string> edit_command(Engine& engine, const EnvironmentLookup& env) {
  const ErrorReportState& report = *engine.error_report;
  FileSystem* files = engine.platform.files;
  if (!report.has_file || !files) return {};
  std::string path = error_file_path(files->host_path(""), files->host_path(report.file));
  if (path.empty()) return {};
  std::optional<EditorProgram> editor = find_editor(env);
  if (!editor) return {};
  return editor_command(*editor, path, report.line < 1 ? 1 : report.line);
}

}  // namespace

EditButton edit_button_for(bool debug_mode, bool development_mode, bool has_error_file) {
  if (!debug_mode) return EditButton::none;
  if (!has_error_file) return EditButton::disabled;
  return development_mode ? EditButton::default_choice : EditButton::shown;
}

std::string error_file_path(std::string_view root, std::string_view resolved_host_path) {
  namespace fs = std::filesystem;
  if (root.empty() || resolved_host_path.empty()) return {};
  std::error_code ec;
  // Canonical forms resolve `..`, so a name that climbs out of the folder fails the prefix test
  // below.
  fs::path base = fs::weakly_canonical(fs::absolute(fs::path(root), ec), ec);
  if (ec) return {};
  fs::path file = fs::weakly_canonical(fs::absolute(fs::path(resolved_host_path), ec), ec);
  if (ec || !fs::is_regular_file(file, ec)) return {};
  // Inside the folder: the folder's components are a proper prefix of the file's.
  auto b = base.begin(), f = file.begin();
  for (; b != base.end(); ++b, ++f) {
    // A root such as "/game/" ends in an empty component; it is skipped rather than compared.
    if (b->empty() && std::next(b) == base.end()) break;  // a trailing separator
    if (f == file.end() || *b != *f) return {};
  }
  // The folder itself, with no component left over, is not a file inside it.
  if (f == file.end()) return {};
  return file.string();
}

ErrorChoice ShowErrorDialog(Engine& engine, uint32_t number, std::string_view text, const EnvironmentLookup& env) {
  Dialogs* dialogs = engine.platform.dialogs;
  if (!dialogs) return ErrorChoice::exit;
  // The player must see the pointer to answer.
  if (engine.platform.window_system) {
    engine.platform.window_system->show_cursor(true);
    engine.host->cursor_visible = true;
  }
  const EngineWindow& main = engine.windows->windows[0];
  ErrorDialogRequest request;
  request.number = number;
  request.text = text;
  request.caption = engine.compiler_link->error_caption;
  request.edit = edit_button_for(engine.scripts->config.debug_mode == 1, !engine.packs->release_mode,
                                 engine.error_report->has_file);
  // The dialog gets an owner window only while the main window's state is 1.
  request.owner = main.state == 1 ? main.handle : 0;
  const EnvironmentLookup& lookup = env ? env : EnvironmentLookup(process_environment);
  for (int attempt = 0; attempt < kMaxLaunchAttempts; ++attempt) {
    // Any answer other than edit, or an edit button that was not offered, closes with exit.
    if (dialogs->show_error_dialog(request) != ErrorChoice::edit || request.edit == EditButton::none ||
        request.edit == EditButton::disabled)
      return ErrorChoice::exit;
    if (!engine.platform.launcher) return ErrorChoice::exit;  // this host starts no programs
    std::vector<std::string> argv = edit_command(engine, lookup);
    if (!argv.empty() && engine.platform.launcher->start_detached(argv)) {
      std::fprintf(stderr, "mvengine: editor: %s\n", render_command_line(argv).c_str());
      return ErrorChoice::edit;
    }
    std::fprintf(stderr, "mvengine: no editor could be started for the error file\n");
    // Tells the dialog it is being shown again after a failed launch.
    request.retry = true;
  }
  return ErrorChoice::exit;
}

}  // namespace mv
