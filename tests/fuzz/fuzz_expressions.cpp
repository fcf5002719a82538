// Random token streams through every evaluator entry point, in every mode, and random code
// through label pre-resolution and the fetch loop (with yielding commands, or with the flow and
// variable commands and their decoded forms). Byte 0 picks the entry point and the mode; the
// rest is the expression (or, for the code walks, code and expression area).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/engine.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/file_system.h"
#include "script/compiled_set.h"
#include "script/expressions.h"
#include "script/interpreter.h"
#include "script/variables.h"

#include "command_budget.h"
#include "host/host_state.h"

namespace {

using namespace mv;

struct World {
  VirtualClock clock;
  HeadlessDialogs dialogs{false};
  MemoryFileSystem fs;
  Engine engine{{&clock, &dialogs, &fs}};

  World() {
    engine.variables.resize(1100);
    auto declare = [&](int n, VariableType t, std::vector<int64_t> sizes, InitialValue v) {
      declare_variable(engine, n, t, int(sizes.size()), sizes.data(), v);
    };
    InitialValue v;
    v.integer = 7;
    v.real = 2.5;
    v.text = " 12.5e1xyz";
    declare(1000, VariableType::integer, {}, v);
    declare(1001, VariableType::real, {}, v);
    declare(1002, VariableType::text, {}, v);
    declare(1003, VariableType::integer, {3, 4}, v);
    declare(1004, VariableType::text, {2, 2, 2}, v);
    declare(1005, VariableType::real, {5}, v);
    declare(14, VariableType::text, {4}, v);
    declare(34, VariableType::integer, {9}, v);
    declare(36, VariableType::text, {9}, v);
    declare(63, VariableType::text, {70000}, v);
    declare(214, VariableType::integer, {1000}, v);
    engine.host->dropped_files = {"a", "b"};
    engine.host->dropped_count = 5;  // more than there are names
    LabelEntry label;
    label.name = "L";
    label.crc = 0x12345678;
    engine.scripts->labels.push_back(label);
  }
};

int8_t yield(Engine&) { return -1; }

fuzz::CommandBudget g_budget;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World world;
  Engine& engine = world.engine;
  if (size < 1) return 0;
  uint8_t selector = data[0];
  // An exact-size copy, so that any read past the expression is caught.
  std::vector<uint8_t> body(data + 1, data + size);
  engine.stop = false;
  engine.expression.declaration_mode = selector & 0x10;
  engine.expression.labels_only = selector & 0x20;
  std::string out;
  const uint8_t* e = body.data();
  size_t n = body.size();
  switch (selector & 0x0f) {
    case 0: evaluate_integer(engine, e, n); break;
    case 1: evaluate_real_truncated(engine, e, n); break;
    case 2: evaluate_integer_as_real(engine, e, n); break;
    case 3: evaluate_real(engine, e, n); break;
    case 4: evaluate_text(engine, out, e, n); break;
    case 5: evaluate_text_real(engine, out, e, n); break;
    default: {
      // Code walks: the first byte splits the rest into code and expression area.
      engine.expression.declaration_mode = false;
      engine.expression.labels_only = false;
      if (n < 1) break;
      size_t code_size = std::min<size_t>(n - 1, size_t(e[0]) * 4);
      engine.scripts->images.assign(1, ScriptImage{});
      ScriptImage& image = engine.scripts->images[0];
      image.buffer.assign(e + 1, e + n);
      image.code = image.buffer.data();
      image.code_size = int32_t(code_size);
      image.expressions = image.buffer.data() + code_size;
      image.expression_size = int32_t(image.buffer.size() - code_size);
      image.generation = ++engine.scripts->image_loads;
      pre_resolve_labels(engine, 0);
      if (selector & 0x40) {
        if (selector & 0x80) {
          fuzz::register_budgeted_commands(engine, g_budget, 10000);
          fuzz::running_budget() = &g_budget;
        } else {
          for (int op = 0; op < kCommandCount; ++op) register_command(engine, op, op % 3 == 0 ? yield : nullptr);
        }
        engine.trees.script = make_tree_root(EqualKeyOrder::before);
        NamedNode* node = create_node(engine, engine.trees.script.get(), "f", NodeKind::leaf, 1);
        ScriptContext* ctx = create_script_context(node);
        ctx->code = image.code;
        ctx->expressions = image.expressions;
        for (int pass = 0; pass < 4 && !engine.stop; ++pass) {
          ++engine.interpreter.frame_number;
          run_script_tree(engine, engine.trees.script.get());
        }
      }
      break;
    }
  }
  engine.expression.declaration_mode = false;
  engine.expression.labels_only = false;
  return 0;
}
