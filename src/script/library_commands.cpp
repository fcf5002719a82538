/*
 * Registers the math command, then the text function command, with the engine.
 */
#include "script/library_commands.h"

#include "script/math_command.h"
#include "script/text_command.h"

namespace mv {

void register_library_commands(Engine& engine) {
  register_math_commands(engine);
  register_text_function_command(engine);
}

}  // namespace mv
