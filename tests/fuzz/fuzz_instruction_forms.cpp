// Random code run twice, with decoded instruction forms and with every instruction fetched and
// decoded afresh: both runs must leave the same variables, context, evaluator carry-over and
// reports. Byte 0 splits the rest into code and expression area (as in fuzz_expressions).
// Commands count against a budget (command_budget.h) so that random jumps cannot loop forever.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "host/engine.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/file_system.h"
#include "script/compiled_set.h"
#include "script/interpreter.h"
#include "script/variables.h"

#include "command_budget.h"
#include "script/errors.h"

namespace {

using namespace mv;

struct Run {
  VirtualClock clock;
  HeadlessDialogs dialogs{false};
  MemoryFileSystem fs;
  Engine engine{{&clock, &dialogs, &fs}};
  fuzz::CommandBudget budget;

  const ScriptContext* context() const {
    NamedNode* root = engine.trees.script.get();
    return root && root->child_count > 0 ? script_context_of(nth_child(root, 1)) : nullptr;
  }

  // The only input is the code buffer: its first byte sets the split and must exist, so n is at
  // least 1 (the entry point rejects shorter input). The code size is four times that byte, capped
  // at n - 1. For example, with n = 10 and e[0] = 1 there are 4 code bytes and 5 expression bytes;
  // with e[0] = 200 all 9 bytes are code and the expression area is empty.
  Run(const uint8_t* e, size_t n, bool forms) {
    engine.variables.resize(1100);
    InitialValue v;
    v.integer = 7;
    v.real = 2.5;
    v.text = "12";
    int64_t three = 3;
    declare_variable(engine, 1000, VariableType::integer, 0, nullptr, v);
    declare_variable(engine, 1001, VariableType::integer, 0, nullptr, v);
    declare_variable(engine, 1002, VariableType::real, 0, nullptr, v);
    declare_variable(engine, 1003, VariableType::text, 0, nullptr, v);
    declare_variable(engine, 1004, VariableType::integer, 1, &three, v);
    // Everything else in the constructor is identical for both runs, so this flag is the only
    // difference the comparison can attribute a mismatch to.
    engine.interpreter.use_forms = forms;
    fuzz::register_budgeted_commands(engine, budget, 2000);
    size_t code_size = std::min<size_t>(n - 1, size_t(e[0]) * 4);
    engine.scripts->images.assign(1, ScriptImage{});
    ScriptImage& image = engine.scripts->images[0];
    image.buffer.assign(e + 1, e + n);
    image.code = image.buffer.data();
    image.code_size = int32_t(code_size);
    image.expressions = image.buffer.data() + code_size;
    image.expression_size = int32_t(image.buffer.size() - code_size);
    image.loaded = true;
    image.generation = ++engine.scripts->image_loads;
    engine.trees.script = make_tree_root(EqualKeyOrder::before);
    NamedNode* node = create_node(engine, engine.trees.script.get(), "f", NodeKind::leaf, 1);
    ScriptContext* ctx = create_script_context(node);
    ctx->code = image.code;
    ctx->expressions = image.expressions;
    // The budget is published globally only while this run's frames execute and is cleared
    // afterwards, so the second Run, built later, counts against its own budget.
    fuzz::running_budget() = &budget;
    // Up to three frames run, each with a new frame number, ending early once a command sets stop.
    for (int pass = 0; pass < 3 && !engine.stop; ++pass) {
      ++engine.interpreter.frame_number;
      run_script_tree(engine, engine.trees.script.get());
    }
    fuzz::running_budget() = nullptr;
  }
};

// Returns true when both runs agree on variables 1000 to 1004, on the surviving context and on the
// evaluator's carry-over.
bool same(Run& a, Run& b) {
  for (int n = 1000; n <= 1004; ++n) {
    const VariableRecord& x = a.engine.variables[size_t(n)];
    const VariableRecord& y = b.engine.variables[size_t(n)];
    if (x.type != y.type || x.element_count != y.element_count || x.integers != y.integers || x.texts != y.texts)
      return false;
    // Reals are compared element by element, with two NaNs counted as equal because NaN is the
    // only value unequal to itself. The loop stops at the shorter array, but equal element counts
    // were already required above.
    for (size_t k = 0; k < x.reals.size() && k < y.reals.size(); ++k)
      if (!(x.reals[k] == y.reals[k] || (x.reals[k] != x.reals[k] && y.reals[k] != y.reals[k]))) return false;
  }
  // The context is gone when the code ended its thread.
  const ScriptContext* pa = a.context();
  const ScriptContext* qa = b.context();
  // If either context is gone, both must be gone and the report numbers must match; nothing else
  // is compared.
  if (!pa || !qa) return !pa && !qa && a.engine.error_report->numbers == b.engine.error_report->numbers;
  const ScriptContext& p = *pa;
  const ScriptContext& q = *qa;
  // Both block_start and block_end arrays are compared over all kDepth entries, not just up to
  // block_depth.
  return a.engine.error_report->numbers == b.engine.error_report->numbers && a.engine.stop == b.engine.stop &&
         p.position == q.position && p.current_line == q.current_line && p.block_depth == q.block_depth &&
         p.loop_depth == q.loop_depth && std::equal(p.block_start, p.block_start + ScriptContext::kDepth, q.block_start) &&
         std::equal(p.block_end, p.block_end + ScriptContext::kDepth, q.block_end) &&
         a.engine.expression.last_variable == b.engine.expression.last_variable &&
         a.engine.expression.last_element == b.engine.expression.last_element;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // The copy keeps byte 0 because Run reads it as the split between code and expression area.
  std::vector<uint8_t> body(data, data + size);  // exact size: reads past it are caught
  auto with = std::make_unique<Run>(body.data(), body.size(), true);
  auto without = std::make_unique<Run>(body.data(), body.size(), false);
  // The runs are built one after the other over the same bytes; any difference aborts so the
  // fuzzer keeps the input.
  if (!same(*with, *without)) std::abort();
  return 0;
}
