#pragma once
// The error dialog: every error report ends here once per run. In debug mode it offers to open
// the failing script line in the developer's editor.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "devsupport/editor_command.h"
#include "platform/dialogs.h"

namespace mv {

class Engine;

// The edit button for debug mode, development (not release) mode and a report that names a
// script file: none without debug mode; disabled without a file; the default button in
// development mode; shown, with exit as the default, in release mode.
EditButton edit_button_for(bool debug_mode, bool development_mode, bool has_error_file);

// The host path of an error file (CP932, `\` separators, relative to the game folder) when it
// resolves to a file inside `root`; empty otherwise (a name that leaves the folder is not opened).
std::string error_file_path(std::string_view root, std::string_view resolved_host_path);

// Shows the dialog for a report. The edit button opens the editor at the error file's line;
// when it cannot be started the dialog is shown again. Returns what closed it.
ErrorChoice ShowErrorDialog(Engine& engine, uint32_t number, std::string_view text,
                            const EnvironmentLookup& env = {});

}  // namespace mv
