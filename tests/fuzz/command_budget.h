#pragma once
// The flow, variable and text commands for fuzzing random code. Random jumps may loop forever, so
// every command but the two whose decoded forms cannot jump back (block heads only open blocks,
// up to the limit; assignments never jump) counts against a budget and stops the engine when it
// runs out. `wait` ends the pass.
#include <cstdint>

#include "host/engine.h"
#include "script/flow_commands.h"
#include "script/interpreter.h"
#include "script/variable_commands.h"
#include "text/text_commands.h"

namespace mv::fuzz {

struct CommandBudget {
  CommandHandler real[kCommandCount] = {};
  int left = 0;
};

// The budget of the engine running now (one at a time).
inline CommandBudget*& running_budget() {
  static CommandBudget* budget = nullptr;
  return budget;
}

inline int8_t end_pass(Engine&) { return -1; }

inline int8_t budgeted(Engine& engine) {
  CommandBudget& b = *running_budget();
  if (--b.left < 0) {
    engine.stop = true;
    return -1;
  }
  return b.real[engine.interpreter.opcode](engine);
}

// Replaces the engine's handlers; the budget must be the running one while scripts run.
inline void register_budgeted_commands(Engine& engine, CommandBudget& budget, int commands) {
  for (int op = 0; op < kCommandCount; ++op) register_command(engine, op, nullptr);
  register_flow_commands(engine);
  register_variable_commands(engine);
  register_text_commands(engine);
  register_command(engine, 80, end_pass);
  for (int op = 0; op < kCommandCount; ++op) {
    budget.real[op] = engine.interpreter.handlers[op];
    if (op != 26 && op != 35) register_command(engine, op, budgeted);
  }
  budget.left = commands;
}

}  // namespace mv::fuzz
