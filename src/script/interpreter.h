#pragma once
// The fetch-dispatch loop: contexts in the script tree run their instructions through one
// table of 91 command handlers, once per pass.
#include <cstdint>
#include <memory>
#include <vector>

#include "script/named_tree.h"
#include "script/script_context.h"

namespace mv {

class Engine;

// The payload of a script tree node.
struct ScriptPayload final : NodePayload {
  ScriptPayload() : NodePayload(PayloadKind::script) {}
  ScriptContext context;
};

// A command: 0 continue with the next instruction, anything else ends the context's turn
// (1 the program is closing, -1 a yield or a reported failure).
using CommandHandler = int8_t (*)(Engine&);
// Advances a context waiting for its message block; clears waiting_for_message when done.
using MessageStep = void (*)(Engine&, ScriptContext&);

inline constexpr int kCommandCount = 91;
inline constexpr int kInstructionHeader = 6;
inline constexpr int kArgumentRecord = 12;
inline constexpr uint8_t kMessageOpcode = 56;  // carries a 4-byte operand instead of records

struct InterpreterState {
  InterpreterState();

  CommandHandler handlers[kCommandCount];
  MessageStep message_step = nullptr;

  NamedNode* current_node = nullptr;
  uint8_t opcode = 0;
  uint8_t argument_count = 0;
  const uint8_t* instruction = nullptr;  // the instruction being executed
  uint32_t instruction_position = 0;

  int64_t frame_number = 0;
  bool rerun = false;         // another pass in the same frame
  bool keep_running = true;  // scripts run while the main window is inactive
  bool use_forms = true;      // decoded instruction forms (off: every instruction is fetched)
  uint32_t handler_changes = 0;  // counts register_command calls: forms follow the handlers
  bool tables_ready = false;     // every subsystem's commands are bound (once per engine)
  uint64_t instruction_counter = 0;
  uint8_t corner_mask = 0;

  // Threads ended during a walk of the script tree are unlinked at once but freed only when the
  // outermost walk is over: the context may still be running, or its node still be in hand.
  std::vector<std::unique_ptr<NamedNode>> ended_threads;
  int walk_depth = 0;
};

// Binds a handler to an opcode (0 ... 90); false for an opcode outside the table.
bool register_command(Engine& engine, int opcode, CommandHandler handler);
int8_t unknown_command(Engine& engine);
// Holds the current instruction until the main window is active, then runs it.
int8_t waiting_wrapper(Engine& engine);

// Makes a script context the payload of a node: zero-filled, both run flags set.
ScriptContext* create_script_context(NamedNode* node);
ScriptContext* script_context_of(const NamedNode* node);

// Takes a thread out of the script tree; it is freed when the next outermost walk ends.
void end_script_thread(Engine& engine, NamedNode* node);

// One pass over the contexts below a group, from the highest order key to the lowest.
int run_script_tree(Engine& engine, NamedNode* group);
// Runs the context's instructions until a handler returns non-zero or the engine stops.
void run_context(Engine& engine, ScriptContext& ctx);

}  // namespace mv
