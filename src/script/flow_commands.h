#pragma once
// Flow control: conditional blocks and while loops, counted loops, jumps and subroutine
// calls to labels, the end, wait and key name commands, and the placeholder commands.
#include <cstdint>

namespace mv {

class Engine;
struct ScriptContext;

// Binds the flow-control commands and the placeholder commands to their opcodes.
void register_flow_commands(Engine& engine);
// The jump, call, return and label test commands (label_commands.cpp).
void register_label_commands(Engine& engine);

// True when the context's block, loop and call depths lie in 0 ... 15; otherwise (a context
// restored from damaged data) reports 900050 and stops.
bool stack_depths_sound(Engine& engine);

// The block and loop commands that tight loops run (their decoded forms stand in for them).
int8_t block_begin_command(Engine& engine);
int8_t block_else_if_command(Engine& engine);
int8_t block_exit_command(Engine& engine);
int8_t block_end_command(Engine& engine);
int8_t block_break_command(Engine& engine);
int8_t block_continue_command(Engine& engine);
int8_t loop_end_command(Engine& engine);

// Stack overflow and unbalanced-block errors of the flow commands.
inline constexpr uint32_t kStackFull = 101600;
inline constexpr uint32_t kNotOpen = 101300;
inline constexpr uint32_t kLoopEndWithoutLoop = 108120;
inline constexpr uint32_t kLabelNotFound = 108180;

}  // namespace mv
