#pragma once
#include <cstdint>
#include <vector>

#include "host/frame_loop.h"
#include "host/host_state.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/display.h"
#include "platform/event_pump.h"
#include "platform/file_system.h"
#include "resource/file_access.h"
#include "script/arguments.h"
#include "script/compiled_set.h"
#include "script/errors.h"
#include "script/expressions.h"
#include "script/interpreter.h"
#include "script/named_tree.h"
#include "script/startup.h"
#include "script/variables.h"

namespace mv {

struct ScriptContext;

// The operating-system services an engine runs on. The engine does not own them: a host
// (the executable, a test) creates them and keeps them alive for the engine's lifetime.
struct PlatformServices {
  Clock* clock = nullptr;
  Dialogs* dialogs = nullptr;
  FileSystem* files = nullptr;
  Display* display = nullptr;   // null: a headless desktop of the default size
  EventPump* events = nullptr;  // null: nothing to pump (headless)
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
  // interpreter runs no further instruction once it is set.
  bool stop = false;
  // Set by the end command: the run ends normally after the current pass.
  bool end_requested = false;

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
  // The one expression evaluator's stacks and text buffers.
  ExpressionState expression;
  // The decoded arguments of the current command.
  ArgumentSlots arguments;
  // Start-up facts, window and input state that scripts read as system values.
  HostState host;
  // Frame rate, pacing accumulator and frame counter.
  FrameLoopState frame;
  // Whether the script engine's fixed tables are filled.
  ScriptStartupState startup;
};

}  // namespace mv
