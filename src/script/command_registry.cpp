#include "script/command_registry.h"

#include "host/engine.h"

namespace mv {

void register_all_commands(Engine& engine) {
  // Each subsystem registers its own commands here, one call per subsystem.
  (void)engine;
}

}  // namespace mv
