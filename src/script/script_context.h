#pragma once
#include <cstdint>
#include <string>

namespace mv {

struct NamedNode;

// One script thread: its position in a script image, its block, counted-loop and call stacks,
// call parameters and results, and its waits. Zero-filled on creation but for the run flags.
struct ScriptContext {
  static constexpr int kDepth = 16;
  static constexpr int kValues = 8;

  NamedNode* node = nullptr;
  int64_t last_frame = -1;
  int8_t is_system = 0;
  int8_t waiting_for_message = 0;

  // Stack levels are 1 ... 15 (depth 0 = nothing open); per-level entries of the block, loop
  // and call stacks sit at the level's index (entry 0 unused), except the loop counters and
  // limits, which hold level n at n - 1. Parameters of a call at depth n go to level n + 1;
  // results of a return go to the caller's level.
  int8_t block_depth = 0;
  int8_t block_saved_loop_depth[kDepth] = {};
  uint32_t block_start[kDepth] = {};
  uint32_t block_end[kDepth] = {};
  uint8_t snapshot_byte = 0;

  int8_t call_depth = 0;
  int8_t call_saved_block_depth[kDepth] = {};
  int8_t call_saved_loop_depth[kDepth] = {};
  uint32_t call_return_position[kDepth] = {};
  uint16_t call_return_script[kDepth] = {};

  int8_t loop_depth = 0;
  int8_t loop_saved_block_depth[kDepth] = {};
  uint32_t loop_start[kDepth] = {};
  uint32_t loop_end[kDepth] = {};
  int64_t loop_counter[kDepth - 1] = {};  // levels 1 ... 15
  int64_t loop_limit[kDepth - 1] = {};
  uint8_t snapshot_byte2 = 0;

  int64_t int_parameters[kDepth][kValues] = {};
  double real_parameters[kDepth][kValues] = {};
  std::string string_parameters[kDepth][kValues];
  int64_t int_results[kDepth][kValues] = {};
  double real_results[kDepth][kValues] = {};
  std::string string_results[kDepth][kValues];

  uint32_t current_line = 0;
  uint32_t message_operand = 0;
  int8_t run_flag_a = 1;
  int8_t run_flag_b = 1;
  int32_t wait_frames = 0;
  uint32_t wait_until = 0;

  const uint8_t* code = nullptr;
  const uint8_t* expressions = nullptr;
  uint32_t position = 0;
  uint16_t script = 0;
};

}  // namespace mv
