#pragma once
// The state bytes through which the sound thread and the frame thread tell the main thread how
// far they are: -1 never started, 0 running, 1 finished. They are written and read only under
// the engine lock; shutdown waits for them before it releases anything those threads use.
#include <cstdint>

namespace mv {

class Engine;

enum class EngineThread : uint8_t { sound, frame };

struct ThreadStates {
  int8_t sound = -1;
  int8_t frame = -1;
};

// Reads or writes a thread's state byte under the engine lock.
int8_t thread_state(Engine& engine, EngineThread thread);
void set_thread_state(Engine& engine, EngineThread thread, int8_t state);

}  // namespace mv
