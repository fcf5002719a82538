/*
 * Carries out the script's flow-control commands: conditional blocks, counted loops, multi-level
 * break and continue, ending the engine, waits, key names and a few placeholder commands, all
 * bound to their command numbers in register_flow_commands. The block and loop commands work on
 * the current ScriptContext's two stacks and move control only by setting ctx.position, so an
 * opening command, its exits and its closing command must agree on the level indexes they store.
 * Those commands first check through stack_depths_sound that every depth lies in 0 ... kLimit - 1.
 * A handler returns 0 to go on and -1 after an error or after setting a wait.
 */
#include "script/flow_commands.h"

#include "host/engine.h"
#include "script/arguments.h"
#include "script/compiled_set.h"
#include "script/errors.h"
#include "script/instruction_records.h"
#include "script/interpreter.h"

namespace mv {

namespace {

// Command numbers under which the handlers are registered; the error reports also use them to name
// commands.
enum : uint8_t {
  kElseIf = 7,
  kEndEngine = 8,
  kSetKeyNames = 9,
  kBlockBegin = 26,
  kBlockExit = 27,
  kBlockBreak = 28,
  kBlockContinue = 29,
  kBlockEnd = 30,
  kLoopBegin = 37,
  kLoopBreak = 38,
  kLoopContinue = 39,
  kLoopEnd = 40,
  kWait = 80,
};

// Depths run from 0 to kLimit - 1, and a block stores its data at its own level's index, so index
// 0 of the block arrays stays unused.
constexpr int kLimit = ScriptContext::kDepth;  // a 16th entry is refused

ScriptContext& context(Engine& engine) { return *engine.current_context; }

// Names the command twice and gives the limit; returns -1 so that a handler can return the result
// directly.
int8_t report_full(Engine& engine, int command) {
  std::string_view name = command_name(engine, command);
  report_error(engine, kStackFull, true, {name, name, ErrorValue(int32_t(kLimit))});
  return -1;
}

int8_t report_not_open(Engine& engine, int command, int opening) {
  std::string_view name = command_name(engine, command);
  report_error(engine, kNotOpen, true, {name, name, command_name(engine, opening)});
  return -1;
}

// The number of levels a break or continue leaves: argument 0, 1 when absent.
int64_t levels(const Engine& engine) { return engine.arguments.value_or(0, 1); }

// ---- Conditional blocks: the block stack holds levels 1 ... 15 at their own index. ----

}  // namespace

// The level is pushed before the condition is evaluated, so the matching block_end pops it
// whichever branch runs. For example, at depth 2 the new block's start, end and saved loop depth
// go to index 3.
int8_t block_begin_command(Engine& engine) {
  if (!stack_depths_sound(engine)) return -1;
  ScriptContext& ctx = context(engine);
  const uint8_t* condition = instruction_record(engine, 0);
  if (!condition) {
    report_error(engine, kMalformedInstruction, true, {ErrorValue(int32_t(kBlockBegin))});
    return -1;
  }
  skip_instruction_records(engine);
  int level = ctx.block_depth + 1;
  if (level >= kLimit) return report_full(engine, kBlockBegin);
  // The start is this instruction's own position, so a block continue that jumps here runs
  // block_begin again and re-tests the condition.
  ctx.block_start[level] = engine.interpreter.instruction_position;
  ctx.block_end[level] = record_target(engine, 2);
  // Kept so that a break or continue out of this block can drop the loops opened inside it.
  ctx.block_saved_loop_depth[level] = ctx.loop_depth;
  ctx.block_depth = int8_t(level);
  int64_t value = 0;
  if (!evaluate_record_number(engine, condition, value)) return -1;
  if (value == 0) {
    uint32_t next = record_target(engine, 1);
    // Target 0 means no else-if follows, so a false condition goes straight to the block's end.
    ctx.position = next != 0 ? next : ctx.block_end[level];
  }
  return 0;
}

// Leaves the depth unchanged. It tests its condition against the innermost block and, when false,
// jumps to the next branch or to that block's end.
int8_t block_else_if_command(Engine& engine) {
  if (!stack_depths_sound(engine)) return -1;
  ScriptContext& ctx = context(engine);
  if (ctx.block_depth <= 0) return report_not_open(engine, kElseIf, kBlockBegin);
  const uint8_t* condition = instruction_record(engine, 0);
  // A missing condition record marks a plain else, whose body simply runs.
  if (!condition) return 0;  // the else branch
  skip_instruction_records(engine);
  int64_t value = 0;
  if (!evaluate_record_number(engine, condition, value)) return -1;
  if (value == 0) {
    uint32_t next = record_target(engine, 1);
    ctx.position = next != 0 ? next : ctx.block_end[ctx.block_depth];
  }
  return 0;
}

int8_t block_exit_command(Engine& engine) {
  if (!stack_depths_sound(engine)) return -1;
  ScriptContext& ctx = context(engine);
  if (ctx.block_depth <= 0) return report_not_open(engine, kElseIf, kBlockBegin);
  // The level is not popped here; the block_end at that position pops it.
  ctx.position = ctx.block_end[ctx.block_depth];
  return 0;
}

namespace {

// Leaves `levels` blocks: a break ends at the outermost one's end, a continue goes back to
// its head, which evaluates the condition and opens the block again.
int8_t leave_blocks(Engine& engine, int command, bool to_start) {
  // Example: at depth 4 with n = 2 the target level is 3. A break sets depth 3 and jumps to
  // block_end[3], whose end command pops to 2. A continue sets depth 2 and jumps to
  // block_start[3], where block_begin pushes level 3 again. An n of 0 or less does nothing.
  if (!stack_depths_sound(engine)) return -1;
  if (decode_arguments(engine) != 0) return -1;
  ScriptContext& ctx = context(engine);
  int64_t n = levels(engine);
  if (n <= 0) return 0;
  if (n > ctx.block_depth) return report_not_open(engine, command, kBlockBegin);
  int level = int(ctx.block_depth - n + 1);
  // Loops opened inside the left blocks are abandoned by restoring the loop depth saved when the
  // target block opened.
  ctx.loop_depth = ctx.block_saved_loop_depth[level];
  if (to_start) {
    ctx.block_depth = int8_t(level - 1);
    ctx.position = ctx.block_start[level];
  } else {
    ctx.block_depth = int8_t(level);
    ctx.position = ctx.block_end[level];
  }
  return 0;
}

}  // namespace

int8_t block_break_command(Engine& engine) { return leave_blocks(engine, kBlockBreak, false); }
int8_t block_continue_command(Engine& engine) { return leave_blocks(engine, kBlockContinue, true); }

int8_t block_end_command(Engine& engine) {
  if (!stack_depths_sound(engine)) return -1;
  ScriptContext& ctx = context(engine);
  if (ctx.block_depth <= 0) return report_not_open(engine, kBlockEnd, kBlockBegin);
  // A zero end marks the level as free.
  ctx.block_end[ctx.block_depth] = 0;
  --ctx.block_depth;
  return 0;
}

namespace {

// ---- Counted loops: levels 1 ... 15; start, end and saved depth at the level's index,
// pass counter and limit at index level - 1. ----

int8_t loop_begin(Engine& engine) {
  if (!stack_depths_sound(engine)) return -1;
  if (decode_arguments(engine) != 0) return -1;
  ScriptContext& ctx = context(engine);
  const uint8_t* count_record = instruction_record(engine, 0);
  if (!count_record) {
    report_error(engine, kMalformedInstruction, true, {ErrorValue(int32_t(kLoopBegin))});
    return -1;
  }
  // The limit is checked before anything of the new level is written.
  int level = ctx.loop_depth + 1;
  if (level >= kLimit) return report_full(engine, kLoopBegin);
  int64_t count = 0;
  if (!evaluate_record_number(engine, count_record, count)) return -1;
  // Uses ctx.position rather than the instruction position used by block_begin. loop_end jumps
  // back there and keeps the pass counter.
  ctx.loop_start[level] = ctx.position;
  ctx.loop_end[level] = record_target(engine, 1);
  ctx.loop_saved_block_depth[level] = ctx.block_depth;
  // The counter starts at 1 for the first pass. With count 3, loop_end sees 1 < 3 and then 2 < 3
  // and repeats each time; at 3 >= 3 it closes, so three passes run. A count of -1 never closes,
  // and any other negative count closes after one pass.
  ctx.loop_counter[level - 1] = 1;
  ctx.loop_limit[level - 1] = count;
  ctx.loop_depth = int8_t(level);
  if (count == 0) {
    // Its loop_end finds the pass count reached and closes the loop.
    ctx.loop_counter[level - 1] = 0;
    ctx.loop_limit[level - 1] = 0;
    ctx.position = ctx.loop_end[level];
  }
  return 0;
}

}  // namespace

int8_t loop_end_command(Engine& engine) {
  if (!stack_depths_sound(engine)) return -1;
  ScriptContext& ctx = context(engine);
  if (ctx.loop_depth <= 0) {
    report_error(engine, kLoopEndWithoutLoop, true);
    return -1;
  }
  int level = ctx.loop_depth;
  int64_t& counter = ctx.loop_counter[level - 1];
  int64_t& limit = ctx.loop_limit[level - 1];
  // A limit of -1 makes the loop endless; otherwise the loop closes once the counter reaches the
  // limit, and its slots are cleared.
  if (limit != -1 && counter >= limit) {
    counter = 0;
    limit = 0;
    ctx.loop_start[level] = 0;
    --ctx.loop_depth;
    return 0;
  }
  ++counter;
  ctx.position = ctx.loop_start[level];
  // Blocks opened in the body and not closed are dropped before the next pass.
  ctx.block_depth = ctx.loop_saved_block_depth[level];
  return 0;
}

namespace {

// Leaves `levels` counted loops through the outermost one's loop_end: a break clears its
// count so that loop_end closes it, a continue lets loop_end start the next pass.
int8_t leave_loops(Engine& engine, int command, bool end_loop) {
  if (!stack_depths_sound(engine)) return -1;
  if (decode_arguments(engine) != 0) return -1;
  ScriptContext& ctx = context(engine);
  int64_t n = levels(engine);
  if (n <= 0) return 0;
  if (n > ctx.loop_depth) return report_not_open(engine, command, kLoopBegin);
  // Example: at loop depth 3 with n = 2 the target is level 2. Control goes to loop_end[2] with
  // the block depth from that loop's start. A break zeroes the counter and limit so that loop_end
  // sees 0 >= 0 and closes the loop, even an endless one. A continue keeps them, so loop_end
  // counts the pass.
  int level = int(ctx.loop_depth - n + 1);
  ctx.loop_depth = int8_t(level);
  ctx.position = ctx.loop_end[level];
  ctx.block_depth = ctx.loop_saved_block_depth[level];
  if (end_loop) {
    ctx.loop_counter[level - 1] = 0;
    ctx.loop_limit[level - 1] = 0;
  }
  return 0;
}

int8_t loop_break(Engine& engine) { return leave_loops(engine, kLoopBreak, true); }
int8_t loop_continue(Engine& engine) { return leave_loops(engine, kLoopContinue, false); }

// ---- Other commands ----

int8_t end_engine(Engine& engine) {
  if (decode_arguments(engine) != 0) return -1;
  // The optional argument 0 is kept as a byte for the host's restart request.
  if (const ArgumentSlot* restart = engine.arguments.find(0)) engine.restart_request = uint8_t(restart->value);
  engine.end_requested = true;
  engine.stop = true;
  return 0;
}

int8_t wait(Engine& engine) {
  if (decode_arguments(engine) != 0) return -1;
  ScriptContext& ctx = context(engine);
  const ArgumentSlots& a = engine.arguments;
  // A frame count in argument 0 takes precedence over milliseconds in argument 1. It keeps only
  // the low 32 bits, so a value of 2^32 gives 0 frames.
  if (int64_t frames = a.value_or(0, 0); frames != 0) {
    ctx.wait_frames = int32_t(uint32_t(uint64_t(frames)));
    return -1;
  }
  if (int64_t ms = a.value_or(1, 0); ms != 0) {
    // Without a clock, now is 0 and the deadline is the millisecond count itself.
    uint32_t now = engine.platform.clock ? engine.platform.clock->now_ms() : 0;
    // Millisecond times wrap after 49 days; 0 means "no wait", so a deadline that lands on
    // it moves one millisecond on.
    uint32_t until = now + uint32_t(uint64_t(ms));
    ctx.wait_until = until != 0 ? until : 1;
    return -1;
  }
  return 0;
}

int8_t set_key_names(Engine& engine) {
  if (decode_arguments(engine) != 0) return -1;
  // Arguments 2 ... 92 fill entries 0 ... 90. Absent arguments leave their entries as they were,
  // and values are cut to a byte.
  for (int j = 0; j <= 90; ++j)
    if (const ArgumentSlot* s = engine.arguments.find(j + 2)) engine.scripts->key_names[j] = uint8_t(s->value);
  return 0;
}

// Placeholders: commands whose arguments are only checked, commands without effect, and
// commands whose records are stepped over unread.
int8_t evaluate_only(Engine& engine) { return decode_arguments(engine) != 0 ? -1 : 0; }
int8_t no_operation(Engine&) { return 0; }
int8_t skip_records(Engine& engine) {
  skip_arguments(engine);
  return 0;
}

}  // namespace

// The handlers index their arrays at a depth or at depth + 1, so all three depths must lie in
// range. Otherwise the current opcode is reported as a malformed instruction.
bool stack_depths_sound(Engine& engine) {
  const ScriptContext& ctx = *engine.current_context;
  auto sound = [](int8_t depth) { return depth >= 0 && depth < kLimit; };
  if (sound(ctx.block_depth) && sound(ctx.loop_depth) && sound(ctx.call_depth)) return true;
  report_error(engine, kMalformedInstruction, true, {ErrorValue(int32_t(engine.interpreter.opcode))});
  return false;
}

void register_flow_commands(Engine& engine) {
  register_command(engine, kElseIf, block_else_if_command);
  register_command(engine, kEndEngine, end_engine);
  register_command(engine, kSetKeyNames, set_key_names);
  register_command(engine, kBlockBegin, block_begin_command);
  register_command(engine, kBlockExit, block_exit_command);
  register_command(engine, kBlockBreak, block_break_command);
  register_command(engine, kBlockContinue, block_continue_command);
  register_command(engine, kBlockEnd, block_end_command);
  register_command(engine, kLoopBegin, loop_begin);
  register_command(engine, kLoopBreak, loop_break);
  register_command(engine, kLoopContinue, loop_continue);
  register_command(engine, kLoopEnd, loop_end_command);
  register_command(engine, kWait, wait);
  // These commands only have their arguments decoded and checked.
  for (int op : {10, 47, 63, 76}) register_command(engine, op, evaluate_only);
  for (int op : {33, 55, 64}) register_command(engine, op, no_operation);
  for (int op : {57, 58, 59}) register_command(engine, op, skip_records);
  // The label commands are registered as part of the same setup.
  register_label_commands(engine);
}

}  // namespace mv
