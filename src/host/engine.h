#pragma once
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "devsupport/compiler_link.h"
#include "graphics/display_tree.h"
#include "graphics/kernels/kernel_select.h"
#include "graphics/presentation.h"
#include "host/engine_window.h"
#include "host/exe_trailer.h"
#include "host/frame_loop.h"
#include "host/host_state.h"
#include "host/thread_states.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/display.h"
#include "platform/event_pump.h"
#include "platform/file_system.h"
#include "platform/window_system.h"
#include "resource/file_access.h"
#include "resource/pack_archive.h"
#include "script/arguments.h"
#include "script/compiled_set.h"
#include "script/errors.h"
#include "script/expressions.h"
#include "script/instruction_forms.h"
#include "script/interpreter.h"
#include "script/math_command.h"
#include "script/named_tree.h"
#include "script/startup.h"
#include "script/variables.h"

namespace mv {

struct ScriptContext;
class AudioDevice;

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
  AudioDevice* audio = nullptr;           // null: no sound device (sound is off)
};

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
  ThreadStates thread_states;

  // The context whose instruction is executing (error reports put its script and line in
  // front of their text); null outside the interpreter.
  ScriptContext* current_context = nullptr;

  // The error reporter's memory: last error file and line, whether a dialog was shown.
  ErrorReportState error_report;

  // The compiled script set: command table, labels, script images, error texts, configuration.
  ScriptSet scripts;

  // Variables 0 ... V (V from the script set header).
  std::vector<VariableRecord> variables;

  // Preloaded files, the compiler's files, the appended-archive state, the write probe.
  FileAccessState file_access;

  // The four named object trees and their base paths.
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
  MathState math;
  // Start-up facts, window and input state that scripts read as system values.
  HostState host;

  // The four engine windows and the screen mode.
  WindowsState windows;
  // How windows are presented: the chosen path and the composer's hook.
  PresentationState presentation;

  // The data found behind the executable image.
  ExeTrailer exe_trailer;

  // The files the script compiler handed over in development mode.
  CompilerLinkState compiler_link;

  // Pack archives, their merged index, appended and release mode.
  PackState packs;

  // The pixel routines and blend kernels, chosen once per process from the processor's
  // features (MV_SIMD=reference|sse2|avx2 forces a lower level).
  PixelKernels pixel_kernels = startup_pixel_kernels();
  // Frame rate, pacing accumulator and frame counter.
  FrameLoopState frame;
  // Whether the script engine's fixed tables are filled.
  ScriptStartupState startup;

  // Window screen objects, the message text's target and the composer's transition table.
  DisplayTreeState display;

  // The mixer, the sound command ring and the sound thread; null until sound starts.
  std::unique_ptr<SoundState, SoundStateDeleter> sound;
};

}  // namespace mv
