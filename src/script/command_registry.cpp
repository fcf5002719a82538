#include "script/command_registry.h"

#include "host/engine.h"
#include "host/input.h"
#include "script/library_commands.h"

namespace mv {

void register_all_commands(Engine& engine) {
  // Each subsystem registers its own commands here, one call per subsystem.
  register_library_commands(engine);
  register_input_commands(engine);
}

}  // namespace mv
