// The interpreter on a tight script loop, beside the same loop in Lua 5.4:
//   while i < n do x = x + i * 2; i = i + 1 end
// compiled to three instructions per pass (two assignments and a conditional backward jump),
// each going through the real fetch, dispatch and expression evaluator.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include <sys/resource.h>

#include "common/le_reader.h"
#include "host/engine.h"
#include "mbnwriter/mbn_writer.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/file_system.h"
#include "script/expressions.h"
#include "script/interpreter.h"
#include "script/variables.h"

namespace {

using namespace mv;
using mbn::CodeBuilder;
using mbn::ExpressionBuilder;

constexpr uint8_t kAssign = 16;
constexpr uint8_t kJumpIf = 7;
constexpr uint8_t kEnd = 8;
constexpr int kX = 1000, kI = 1001, kN = 1002;

// Record k of the current instruction.
const uint8_t* record(Engine& e, int k) {
  return e.interpreter.instruction + kInstructionHeader + kArgumentRecord * k;
}
int64_t evaluate_record(Engine& e, const uint8_t* r) {
  return evaluate_integer(e, e.current_context->expressions + load_u32(r + 8), load_u32(r + 4));
}

// Record 0 names the destination, record 1 is the value.
int8_t assign(Engine& e) {
  ScriptContext& ctx = *e.current_context;
  evaluate_record(e, record(e, 0));
  int variable = e.expression.last_variable;
  int64_t element = e.expression.last_element;
  int64_t value = evaluate_record(e, record(e, 1));
  store_integer_element(e, variable, element, value);
  ctx.position += kArgumentRecord * e.interpreter.argument_count;
  return e.stop ? -1 : 0;
}

// Record 0 is the condition, record 1 holds the target position in its length field.
int8_t jump_if(Engine& e) {
  ScriptContext& ctx = *e.current_context;
  int64_t condition = evaluate_record(e, record(e, 0));
  ctx.position += kArgumentRecord * e.interpreter.argument_count;
  if (condition != 0) ctx.position = load_u32(record(e, 1) + 4);
  return e.stop ? -1 : 0;
}

int8_t end(Engine&) { return -1; }

struct LoopScript {
  VirtualClock clock;
  HeadlessDialogs dialogs{true};
  MemoryFileSystem fs;
  Engine engine{{&clock, &dialogs, &fs}};
  ScriptContext* ctx = nullptr;

  LoopScript() {
    engine.variables.resize(1100);
    register_command(engine, kAssign, assign);
    register_command(engine, kJumpIf, jump_if);
    register_command(engine, kEnd, end);
    for (int v : {kX, kI, kN}) declare_variable(engine, v, VariableType::integer, 0, nullptr, InitialValue{});

    CodeBuilder b;
    using EB = ExpressionBuilder;
    b.instruction(kAssign, 1,
                  {b.argument(0, EB().reference(kX).bytes()),
                   b.argument(1, EB().variable(kX).variable(kI).integer(2).op('*').op('+').bytes())});
    b.instruction(kAssign, 2,
                  {b.argument(0, EB().reference(kI).bytes()), b.argument(1, EB().variable(kI).integer(1).op('+').bytes())});
    mbn::ArgumentRecord target;
    target.id = 1;
    target.length = 0;  // back to the first instruction
    b.instruction(kJumpIf, 3, {b.argument(0, EB().variable(kI).variable(kN).op('<').bytes()), target});
    b.instruction(kEnd, 4, {});

    engine.scripts.images.resize(1);
    ScriptImage& image = engine.scripts.images[0];
    image.buffer = b.code();
    image.buffer.insert(image.buffer.end(), b.expressions().begin(), b.expressions().end());
    image.loaded = true;
    image.code_size = int32_t(b.code().size());
    image.expression_size = int32_t(b.expressions().size());
    image.code = image.buffer.data();
    image.expressions = image.code + b.code().size();

    NamedNode* node = create_node(engine, engine.trees.script.get(), "loop", NodeKind::leaf, 1);
    ctx = create_script_context(node);
    ctx->code = image.code;
    ctx->expressions = image.expressions;
  }

  // Runs the whole loop in one pass; returns x.
  int64_t run(int64_t n) {
    store_integer_element(engine, kX, 0, 0);
    store_integer_element(engine, kI, 0, 0);
    store_integer_element(engine, kN, 0, n);
    ctx->position = 0;
    ++engine.interpreter.frame_number;
    run_script_tree(engine, engine.trees.script.get());
    return read_integer_element(engine, kX, 0);
  }
};

double children_cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

// Iterations per CPU second of the same loop in a separate Lua 5.4 process (0 when
// unavailable). CPU time, not wall time, so that a busy machine skews neither side.
double lua_iterations_per_second() {
  static double cached = -1;
  if (cached >= 0) return cached;
  const long n = 50000000;
  std::string cmd = "lua5.4 -e 'local i,x,n=0,0," + std::to_string(n) +
                    "; while i < n do x = x + i * 2; i = i + 1 end' >/dev/null 2>&1";
  double before = children_cpu_seconds();
  int status = std::system(cmd.c_str());
  double seconds = children_cpu_seconds() - before;
  cached = status == 0 && seconds > 0 ? double(n) / seconds : 0;
  return cached;
}

void BM_InterpreterLoop(benchmark::State& state) {
  const int64_t n = state.range(0);
  LoopScript script;
  if (script.run(10) != 90) {
    state.SkipWithError("the loop script computes a wrong result");
    return;
  }
  double seconds = 0;
  for (auto _ : state) {
    std::clock_t start = std::clock();
    benchmark::DoNotOptimize(script.run(n));
    seconds += double(std::clock() - start) / CLOCKS_PER_SEC;
  }
  double iterations = double(state.iterations()) * double(n);
  double rate = seconds > 0 ? iterations / seconds : 0;
  double lua = lua_iterations_per_second();
  state.counters["iter/s"] = rate;
  state.counters["instr/s"] = rate * 3;
  state.counters["lua_iter/s"] = lua;
  state.counters["lua/ours"] = rate > 0 ? lua / rate : 0;  // how many times faster Lua runs the loop
}
BENCHMARK(BM_InterpreterLoop)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
