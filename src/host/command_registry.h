#pragma once
// Where the subsystems meet the interpreter: every subsystem exposes its register_…_commands,
// and the host binds them all into the engine's handler table at start-up.

namespace mv {

class Engine;

// Binds every command the engine implements to its opcode. Opcodes without a command keep
// the unknown-command handler.
void register_all_commands(Engine& engine);

// The fixed tables (the command handlers); runs once per engine however often it is called.
void init_script_tables(Engine& engine);

}  // namespace mv
