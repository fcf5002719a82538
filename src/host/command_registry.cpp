/*
 * Binds every subsystem's commands into an engine's handler table, and guards that binding so it
 * runs once per engine.
 */
#include "host/command_registry.h"

#include "graphics/graphics_commands.h"
#include "host/engine_records.h"
#include "graphics/video_window.h"
#include "host/frame_commands.h"
#include "host/input.h"
#include "host/window_commands.h"
#include "script/flow_commands.h"
#include "script/interpreter.h"
#include "script/library_commands.h"
#include "script/thread_commands.h"
#include "script/variable_commands.h"
#include "text/text_commands.h"
#include "sound/sound_commands.h"
#include "save/save_commands.h"
#include "services/clipboard_commands.h"
#include "services/plugin_call.h"
#include "services/registry_command.h"
#include "services/file_commands.h"
#include "services/flash_state.h"
#include "services/menu_commands.h"
#include "services/dialog_commands.h"

namespace mv {

// Each call fills the handler table entries for its own subsystem's opcodes; every call goes into
// the same engine's one table.
void register_all_commands(Engine& engine) {
  // One call per subsystem; a new subsystem adds its own here.
  register_library_commands(engine);
  register_flow_commands(engine);
  register_variable_commands(engine);
  register_thread_commands(engine);
  register_graphics_commands(engine);
  register_input_commands(engine);
  register_frame_commands(engine);
  register_text_commands(engine);
  register_sound_commands(engine);
  register_save_commands(engine);
  register_video_window_commands(engine);
  register_clipboard_commands(engine);
  register_registry_commands(engine);
  register_plugin_commands(engine);
  register_file_commands(engine);
  register_flash_commands(engine);
  register_window_commands(engine);
  register_menu_commands(engine);
  register_dialog_commands(engine);
}

void init_script_tables(Engine& engine) {
  // tables_ready lives in this engine's own interpreter state, so each fresh engine registers
  // once. Later calls on the same engine return here without touching the table.
  if (interpreter_state(engine).tables_ready) return;
  // The evaluator and operator tables are constant; what an engine fills is its handler table.
  register_all_commands(engine);
  // The flag is set only after every register call has returned; if one of them throws, the next
  // call runs the whole registration again.
  interpreter_state(engine).tables_ready = true;
}

}  // namespace mv
