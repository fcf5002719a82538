#pragma once
// The records the Engine holds, and how a file that does not include host/engine.h reaches
// them: a routine outside the interpreter's hot paths calls these and includes the records' own
// headers, so that a change to the Engine record does not rebuild it. Defined in host/engine.cpp.
#include <cstdint>
#include <mutex>
#include <vector>

namespace mv {

class Engine;

// Records held out of line, and the header each is defined in. The text state, the thread
// states and the pixel kernels are reached through their own subsystem's routines.
struct CompilerLinkState;  // devsupport/compiler_link.h
struct DisplayTreeState;   // graphics/display_tree.h
struct ErrorReportState;   // script/errors.h
struct ExeTrailer;         // host/exe_trailer.h
struct FileAccessState;    // resource/file_access.h
struct FrameLoopState;     // host/frame_loop.h
struct HostState;          // host/host_state.h
struct MathState;          // script/math_command.h
struct PackState;          // resource/pack_archive.h
struct PixelKernels;       // graphics/kernels/kernel_select.h
struct PresentationState;  // graphics/presentation.h
struct SaveState;          // save/save_state.h
struct ScriptSet;          // script/compiled_set.h
struct TextState;          // text/text_state.h
struct VideoWindowState;   // graphics/video_window.h
struct ThreadStates;       // host/thread_states.h
struct WindowsState;       // host/engine_window.h
struct PluginState;        // services/plugin_call.h
struct FlashState;         // services/flash_state.h
struct MenuState;          // services/menu_state.h
struct ScriptedAnswers;    // host/scripted_answers.h
struct InputDialogState;   // services/input_dialog.h

CompilerLinkState& compiler_link_state(Engine& engine);
DisplayTreeState& display_state(Engine& engine);
ErrorReportState& error_report_state(Engine& engine);
ExeTrailer& exe_trailer_state(Engine& engine);
FileAccessState& file_access_state(Engine& engine);
FrameLoopState& frame_state(Engine& engine);
HostState& host_state(Engine& engine);
const HostState& host_state(const Engine& engine);
MathState& math_state(Engine& engine);
PackState& pack_state(Engine& engine);
const PackState& pack_state(const Engine& engine);
PresentationState& presentation_state(Engine& engine);
const PresentationState& presentation_state(const Engine& engine);
ScriptSet& script_set(Engine& engine);
const ScriptSet& script_set(const Engine& engine);
WindowsState& windows_state(Engine& engine);
PluginState& plugin_state(Engine& engine);
FlashState& flash_state(Engine& engine);
MenuState& menu_state(Engine& engine);
ScriptedAnswers& scripted_answers(Engine& engine);
InputDialogState& input_dialog_state(Engine& engine);

// Records the interpreter keeps inline, for the routines outside its hot paths.
struct ArgumentSlots;        // script/arguments.h
struct ExpressionState;      // script/expressions.h
struct InterpreterState;     // script/interpreter.h
struct ObjectTrees;          // script/named_tree.h
struct ScriptContext;        // script/script_context.h
struct VariableRecord;       // script/variables.h
struct SoundState;           // sound/sound_state.h; null until sound starts

ArgumentSlots& argument_slots(Engine& engine);
ExpressionState& expression_state(Engine& engine);
InterpreterState& interpreter_state(Engine& engine);
ObjectTrees& object_trees(Engine& engine);
std::vector<VariableRecord>& variable_records(Engine& engine);
// The opcode of the instruction executing (or last executed).
int current_opcode(const Engine& engine);
// The context whose instruction is executing; null outside the interpreter.
ScriptContext* current_context(const Engine& engine);
SoundState* sound_state(const Engine& engine);

// The engine's stop flag (set by a stopping error report, the end command, closing the window).
bool stop_requested(const Engine& engine);
void set_stop(Engine& engine, bool stop);
// The lock shared with the frame and sound threads.
std::mutex& engine_lock(Engine& engine);

// The platform services the host handed over; each may be null.
class Clock;
class Dialogs;
class FileSystem;
class FontSource;
class WindowSystem;
Clock* platform_clock(const Engine& engine);
Dialogs* platform_dialogs(const Engine& engine);
FileSystem* platform_files(const Engine& engine);
FontSource* platform_fonts(const Engine& engine);
WindowSystem* platform_window_system(const Engine& engine);
class Clipboard;
Clipboard* platform_clipboard(const Engine& engine);
class Desktop;
class Launcher;
Desktop* platform_desktop(const Engine& engine);
Launcher* platform_launcher(const Engine& engine);
class TrayIcon;
TrayIcon* platform_tray(const Engine& engine);

}  // namespace mv
