#pragma once
#include <cstdint>

#include "graphics/kernels/kernel_select.h"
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

  // The pixel routines and blend kernels, chosen once per process from the processor's
  // features (MV_SIMD=reference|sse2|avx2 forces a lower level).
  PixelKernels pixel_kernels = startup_pixel_kernels();
};

}  // namespace mv
