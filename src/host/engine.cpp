/*
 * Defines the accessors that engine_records.h declares, so code can reach an Engine's records
 * without including the Engine class. Records held out of line sit in SubsystemState members and
 * are dereferenced before being returned. Records kept inline are returned by reference directly.
 * The sound state is returned as a raw pointer, which is null until sound starts, and the platform
 * accessors pass on the pointers the host supplied, any of which may be null.
 */
#include "host/engine.h"

#include "host/engine_records.h"
#include "text/text_state.h"

namespace mv {

CompilerLinkState& compiler_link_state(Engine& engine) { return *engine.compiler_link; }
DisplayTreeState& display_state(Engine& engine) { return *engine.display; }
ErrorReportState& error_report_state(Engine& engine) { return *engine.error_report; }
ExeTrailer& exe_trailer_state(Engine& engine) { return *engine.exe_trailer; }
FileAccessState& file_access_state(Engine& engine) { return *engine.file_access; }
FrameLoopState& frame_state(Engine& engine) { return *engine.frame; }
HostState& host_state(Engine& engine) { return *engine.host; }
const HostState& host_state(const Engine& engine) { return *engine.host; }
MathState& math_state(Engine& engine) { return *engine.math; }
PackState& pack_state(Engine& engine) { return *engine.packs; }
const PackState& pack_state(const Engine& engine) { return *engine.packs; }
PresentationState& presentation_state(Engine& engine) { return *engine.presentation; }
const PresentationState& presentation_state(const Engine& engine) { return *engine.presentation; }
ScriptSet& script_set(Engine& engine) { return *engine.scripts; }
const ScriptSet& script_set(const Engine& engine) { return *engine.scripts; }
WindowsState& windows_state(Engine& engine) { return *engine.windows; }
PluginState& plugin_state(Engine& engine) { return *engine.plugin; }
FlashState& flash_state(Engine& engine) { return *engine.flash; }
ScriptedAnswers& scripted_answers(Engine& engine) { return *engine.answers; }
InputDialogState& input_dialog_state(Engine& engine) { return *engine.input_dialog; }
TextState& text_state(Engine& engine) { return *engine.text; }
MenuState& menu_state(Engine& engine) { return *engine.menus; }

// These records are plain members of Engine, so each reference stays valid as long as the engine
// does.
ArgumentSlots& argument_slots(Engine& engine) { return engine.arguments; }
ExpressionState& expression_state(Engine& engine) { return engine.expression; }
InterpreterState& interpreter_state(Engine& engine) { return engine.interpreter; }
ObjectTrees& object_trees(Engine& engine) { return engine.trees; }
std::vector<VariableRecord>& variable_records(Engine& engine) { return engine.variables; }
int current_opcode(const Engine& engine) { return engine.interpreter.opcode; }
ScriptContext* current_context(const Engine& engine) { return engine.current_context; }
// get() hands out the pointer without giving up ownership; callers must check it for null, since
// it stays null until sound starts.
SoundState* sound_state(const Engine& engine) { return engine.sound.get(); }

// stop is a std::atomic<bool>, so these plain reads and writes use sequentially consistent
// ordering. A stop set on one thread is therefore seen by the sound and frame threads.
bool stop_requested(const Engine& engine) { return engine.stop; }
void set_stop(Engine& engine, bool stop) { engine.stop = stop; }
// Returns the mutex itself, and the caller does the locking.
std::mutex& engine_lock(Engine& engine) { return engine.engine_lock; }

// Each returns the pointer exactly as the host placed it in PlatformServices; the engine neither
// owns it nor checks it.
Clock* platform_clock(const Engine& engine) { return engine.platform.clock; }
Dialogs* platform_dialogs(const Engine& engine) { return engine.platform.dialogs; }
FileSystem* platform_files(const Engine& engine) { return engine.platform.files; }
FontSource* platform_fonts(const Engine& engine) { return engine.platform.fonts; }
WindowSystem* platform_window_system(const Engine& engine) { return engine.platform.window_system; }
Clipboard* platform_clipboard(const Engine& engine) { return engine.platform.clipboard; }
Desktop* platform_desktop(const Engine& engine) { return engine.platform.desktop; }
Launcher* platform_launcher(const Engine& engine) { return engine.platform.launcher; }
TrayIcon* platform_tray(const Engine& engine) { return engine.platform.tray; }

}  // namespace mv
