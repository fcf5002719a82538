#include "script/command_registry.h"

#include "host/engine.h"
#include "script/thread_commands.h"

namespace mv {

void register_all_commands(Engine& engine) {
  // Each subsystem registers its own commands here, one call per subsystem.
  register_thread_commands(engine);
}

}  // namespace mv
