#pragma once
// Command 6: a message box or the one-line input dialog.

namespace mv {

class Engine;

void register_dialog_commands(Engine& engine);

}  // namespace mv
