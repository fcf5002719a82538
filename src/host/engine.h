#pragma once
#include <cstdint>
#include <vector>

#include "host/host_state.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/event_pump.h"
#include "platform/file_system.h"
#include "script/arguments.h"
#include "script/compiled_set.h"
#include "script/expressions.h"
#include "script/interpreter.h"
#include "script/named_tree.h"
#include "script/variables.h"

namespace mv {

struct ScriptContext;

// The operating-system services an engine runs on. The engine does not own them: a host
// (the executable, a test) creates them and keeps them alive for the engine's lifetime.
struct PlatformServices {
  Clock* clock = nullptr;
  Dialogs* dialogs = nullptr;
  FileSystem* files = nullptr;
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

  // The context whose instruction is executing (error reports put its script and line in
  // front of their text); null outside the interpreter.
  ScriptContext* current_context = nullptr;

  ScriptSet scripts;
  std::vector<VariableRecord> variables;
  ObjectTrees trees;
  InterpreterState interpreter;
  ExpressionState expression;
  ArgumentSlots arguments;
  HostState host;
};

}  // namespace mv
