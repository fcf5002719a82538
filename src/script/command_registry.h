#pragma once

namespace mv {

class Engine;

// Binds every command the engine implements to its opcode. Opcodes without a command keep
// the unknown-command handler.
void register_all_commands(Engine& engine);

}  // namespace mv
