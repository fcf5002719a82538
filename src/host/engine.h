#pragma once
#include <cstdint>

#include "graphics/image_search_order.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/file_system.h"

namespace mv {

struct ScriptContext;

// The operating-system services an engine runs on. The engine does not own them: a host
// (the executable, a test) creates them and keeps them alive for the engine's lifetime.
struct PlatformServices {
  Clock* clock = nullptr;
  Dialogs* dialogs = nullptr;
  FileSystem* files = nullptr;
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

  // Extensions tried, in order, for image names without one (from the configuration).
  ImageSearchOrder image_search_order;
};

}  // namespace mv
