#pragma once
// The Engine record includes only what its inline members need: the platform interfaces and the
// script engine's records that the interpreter's hot paths read directly. Every other
// subsystem's state is held out of line (host/subsystem_state.h); a file that reads only such
// records reaches them through host/engine_records.h without including this header.
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "host/engine_records.h"
#include "host/subsystem_state.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/display.h"
#include "platform/event_pump.h"
#include "platform/file_system.h"
#include "platform/window_system.h"
#include "script/arguments.h"
#include "script/expressions.h"
#include "script/instruction_forms.h"
#include "script/interpreter.h"
#include "script/named_tree.h"
#include "script/variables.h"

namespace mv {

class FontSource;
struct ScriptContext;
class AudioDevice;
class Launcher;
class VideoDecoder;
class Clipboard;
class Desktop;
class TrayIcon;

// The sound subsystem's state, made and released by the sound subsystem (sound/sound_system.cpp).
struct SoundState;
struct SoundStateDeleter {
  void operator()(SoundState* s) const;
};

// The operating-system services an engine runs on. The engine does not own them: a host
// (the executable, a test) creates them and keeps them alive for the engine's lifetime.
struct PlatformServices {
  Clock* clock = nullptr;
  Dialogs* dialogs = nullptr;
  FileSystem* files = nullptr;
  Display* display = nullptr;   // null: a headless desktop of the default size
  EventPump* events = nullptr;  // null: nothing to pump (headless)
  WindowSystem* window_system = nullptr;  // null: headless windows made by the engine
  FontSource* fonts = nullptr;  // null: no fonts (an empty font list; glyphs leave no ink)
  AudioDevice* audio = nullptr;           // null: no sound device (sound is off)
  Launcher* launcher = nullptr;  // null: the engine starts no other program (no editor)
  VideoDecoder* video = nullptr;          // null: the codec library's decoder
  Clipboard* clipboard = nullptr;  // null: no clipboard (a copy is lost, a read finds no text)
  Desktop* desktop = nullptr;  // null: documents and links cannot be opened, no default programs
  TrayIcon* tray = nullptr;  // null: the icon is kept as state only
};

// The records held out of line are declared in host/engine_records.h.
template <> CompilerLinkState* new_state<CompilerLinkState>();
template <> void delete_state<CompilerLinkState>(CompilerLinkState* state) noexcept;
template <> DisplayTreeState* new_state<DisplayTreeState>();
template <> void delete_state<DisplayTreeState>(DisplayTreeState* state) noexcept;
template <> ErrorReportState* new_state<ErrorReportState>();
template <> void delete_state<ErrorReportState>(ErrorReportState* state) noexcept;
template <> ExeTrailer* new_state<ExeTrailer>();
template <> void delete_state<ExeTrailer>(ExeTrailer* state) noexcept;
template <> FileAccessState* new_state<FileAccessState>();
template <> void delete_state<FileAccessState>(FileAccessState* state) noexcept;
template <> FrameLoopState* new_state<FrameLoopState>();
template <> void delete_state<FrameLoopState>(FrameLoopState* state) noexcept;
template <> HostState* new_state<HostState>();
template <> void delete_state<HostState>(HostState* state) noexcept;
template <> MathState* new_state<MathState>();
template <> void delete_state<MathState>(MathState* state) noexcept;
template <> PackState* new_state<PackState>();
template <> void delete_state<PackState>(PackState* state) noexcept;
template <> PixelKernels* new_state<PixelKernels>();
template <> void delete_state<PixelKernels>(PixelKernels* state) noexcept;
template <> PresentationState* new_state<PresentationState>();
template <> void delete_state<PresentationState>(PresentationState* state) noexcept;
template <> SaveState* new_state<SaveState>();
template <> void delete_state<SaveState>(SaveState* state) noexcept;
template <> ScriptSet* new_state<ScriptSet>();
template <> void delete_state<ScriptSet>(ScriptSet* state) noexcept;
template <> TextState* new_state<TextState>();
template <> void delete_state<TextState>(TextState* state) noexcept;
template <> ThreadStates* new_state<ThreadStates>();
template <> void delete_state<ThreadStates>(ThreadStates* state) noexcept;
template <> VideoWindowState* new_state<VideoWindowState>();
template <> void delete_state<VideoWindowState>(VideoWindowState* state) noexcept;
template <> WindowsState* new_state<WindowsState>();
template <> void delete_state<WindowsState>(WindowsState* state) noexcept;
template <> PluginState* new_state<PluginState>();
template <> void delete_state<PluginState>(PluginState* state) noexcept;
template <> FlashState* new_state<FlashState>();
template <> void delete_state<FlashState>(FlashState* state) noexcept;
template <> MenuState* new_state<MenuState>();
template <> void delete_state<MenuState>(MenuState* state) noexcept;
template <> ScriptedAnswers* new_state<ScriptedAnswers>();
template <> void delete_state<ScriptedAnswers>(ScriptedAnswers* state) noexcept;
template <> InputDialogState* new_state<InputDialogState>();
template <> void delete_state<InputDialogState>(InputDialogState* state) noexcept;

// All the state of one running engine. Each subsystem keeps its state in a member record here;
// its operations are free functions taking the Engine. Tests make fresh engines.
class Engine {
 public:
  explicit Engine(const PlatformServices& services) : platform(services) {}
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  PlatformServices platform;

  // Set by a stopping error report, the end command or closing the main window; the
  // interpreter runs no further instruction once it is set. The sound thread reads it too.
  std::atomic<bool> stop{false};
  // Set by the end command: the low byte of its argument; non-zero restarts the executable
  // after shutdown.
  uint8_t restart_request = 0;
  // Set by the end command: the run ends normally after the current pass.
  bool end_requested = false;

  // The one lock shared with the frame thread and the sound thread; it guards the threads'
  // state bytes (and whatever those threads share with the main thread).
  std::mutex engine_lock;
  SubsystemState<ThreadStates> thread_states;

  // The context whose instruction is executing (error reports put its script and line in
  // front of their text); null outside the interpreter.
  ScriptContext* current_context = nullptr;

  // The error reporter's memory: last error file and line, whether a dialog was shown.
  SubsystemState<ErrorReportState> error_report;

  // The compiled script set: command table, labels, script images, error texts, configuration.
  SubsystemState<ScriptSet> scripts;

  // Variables 0 ... V (V from the script set header).
  std::vector<VariableRecord> variables;

  // Preloaded files, the compiler's files, the appended-archive state, the write probe.
  SubsystemState<FileAccessState> file_access;

  // The four named object trees and their base paths (their header is the interpreter's too).
  ObjectTrees trees;
  // The fetch-dispatch loop: handler table, frame number, current node and opcode.
  InterpreterState interpreter;
  // Decoded forms of the hot instructions, one table per script image.
  std::deque<ImageForms> instruction_forms;
  // The one expression evaluator's stacks and text buffers.
  ExpressionState expression;
  // The decoded arguments of the current command.
  ArgumentSlots arguments;
  // The random generator of the math command.
  SubsystemState<MathState> math;
  // Start-up facts, window and input state that scripts read as system values.
  SubsystemState<HostState> host;

  // The four engine windows and the screen mode.
  SubsystemState<WindowsState> windows;
  // How windows are presented: the chosen path and the composer's hook.
  SubsystemState<PresentationState> presentation;

  // The data found behind the executable image.
  SubsystemState<ExeTrailer> exe_trailer;

  // The files the script compiler handed over in development mode.
  SubsystemState<CompilerLinkState> compiler_link;

  // Pack archives, their merged index, appended and release mode.
  SubsystemState<PackState> packs;

  // The pixel routines and blend kernels, chosen once per process from the processor's
  // features (MV_SIMD=reference|sse2|avx2 forces a lower level).
  SubsystemState<PixelKernels> pixel_kernels;
  // Frame rate, pacing accumulator and frame counter.
  SubsystemState<FrameLoopState> frame;

  // Window screen objects, the message text's target and the composer's transition table.
  SubsystemState<DisplayTreeState> display;

  // The video window: its mode, rectangle, volume, movie file and player.
  SubsystemState<VideoWindowState> video_window;

  // Fonts, the glyph cell and cache, the message block (text/text_state.h).
  SubsystemState<TextState> text;

  // The mixer, the sound command ring and the sound thread (sound/sound_system.h); null until
  // sound starts.
  std::unique_ptr<SoundState, SoundStateDeleter> sound;

  // The pending save blocks and the deflate stream they are compressed with.
  SubsystemState<SaveState> save;

  // The game's plug-in library, loaded by the first call and kept for the run.
  SubsystemState<PluginState> plugin;
  // The Flash movie window's rectangle, movie path and user value (services/flash_state.h).
  SubsystemState<FlashState> flash;
  // Menu bars, popup and tray menus as built, the pending popup, the tray icon.
  SubsystemState<MenuState> menus;
  // The command line's answers to boxes, the quit question, input dialogs and popup menus.
  SubsystemState<ScriptedAnswers> answers;
  // The input dialog's paste source.
  SubsystemState<InputDialogState> input_dialog;
};

}  // namespace mv
