#pragma once
// The command table entries of the library commands 42 and 77 as a compiled set declares
// them, and a fixture that runs their instructions through the interpreter.
#include <string>
#include <vector>

#include "host/command_registry.h"
#include "script/compiled_set.h"
#include "script_fixture.h"

namespace mv::test {

inline constexpr uint8_t kMathOpcode = 42;
inline constexpr uint8_t kTextOpcode = 77;
inline constexpr uint8_t kYieldOpcode = 90;  // ends a test script's turn

// Command 42: destination (number: its variable and element), operands x and y deferred,
// the CRC text, then one selector per function.
inline void declare_math_command(Engine& engine) {
  auto& commands = engine.scripts->commands;
  if (commands.size() <= kMathOpcode) commands.resize(kMathOpcode + 1);
  CommandInfo& c = commands[kMathOpcode];
  c.name = "math_function";
  c.argument_names = {"result", "x",    "y",     "text", "sin", "asin", "sinh", "cos",  "acos",  "cosh", "tan",
                      "atan",   "atan2", "tanh", "sqrt", "abs", "exp",  "log",  "log10", "pow",  "rand",  "crc"};
  c.evaluation_classes.assign(c.argument_names.size(), 0);
  c.evaluation_classes[1] = 2;
  c.evaluation_classes[2] = 2;
  c.evaluation_classes[3] = 1;
  c.range_classes.assign(c.argument_names.size(), 0);
}

// Command 77: source and destination (numbers: their variables and elements), the requests,
// start and count.
inline void declare_text_command(Engine& engine) {
  auto& commands = engine.scripts->commands;
  if (commands.size() <= kTextOpcode) commands.resize(kTextOpcode + 1);
  CommandInfo& c = commands[kTextOpcode];
  c.name = "text_function";
  c.argument_names = {"source", "destination", "delete", "extract", "start", "count",
                      "convert", "upper",      "lower",  "full",    "half"};
  c.evaluation_classes.assign(c.argument_names.size(), 0);
  c.range_classes.assign(c.argument_names.size(), 0);
}

class LibraryCommandFixture : public ScriptFixture {
 protected:
  LibraryCommandFixture() {
    declare_math_command(engine);
    declare_text_command(engine);
    register_all_commands(engine);
    register_command(engine, kYieldOpcode, [](Engine&) -> int8_t { return -1; });
  }

  // Runs the instructions of `b` (a yield is appended) in a fresh context.
  void run(CodeBuilder& b) {
    b.instruction(kYieldOpcode, 99, {});
    engine.trees.script = make_tree_root(EqualKeyOrder::before);
    install(0, b);
    add_context(engine.trees.script.get(), "t", 1);
    ++engine.interpreter.frame_number;
    run_script_tree(engine, engine.trees.script.get());
  }

  // A destination or source argument naming element `index` of an array variable.
  static Bytes element(uint16_t variable, int64_t index) {
    return ExpressionBuilder().array_open(variable).integer(index).op(')').bytes();
  }
  static Bytes variable(uint16_t number) { return ExpressionBuilder().variable(number).bytes(); }
  static Bytes one() { return ExpressionBuilder().integer(1).bytes(); }
};

}  // namespace mv::test
