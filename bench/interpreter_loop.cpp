// The interpreter on a tight script loop, beside the same loop in Lua 5.4:
//   while i < n do x = x + i * 2; i = i + 1 end
// The script is assembled from source and run by the engine's own commands: each pass of the
// loop runs four instructions (the block head with its condition, two assignments and the
// continue that jumps back to the head), through the real fetch, dispatch and evaluator.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <string>

#include <sys/resource.h>

#include "assembler.h"
#include "host/engine.h"
#include "host/frame_loop.h"
#include "host/headless_runner.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/file_system.h"
#include "script/variables.h"

namespace {

using namespace mv;

constexpr char kProject[] = "title \"loop\"\nscript \"loop.mvs\"\n";
// The outer loop runs the measured loop once per frame; `runs` counts the completed loops.
constexpr char kSource[] = R"(
global int x = 0
global int i = 0
global int n = 0
global int runs = 0

SYSTEM_START:
    while 1
        x = 0
        i = 0
        while i < n
            x = x + i * 2
            i = i + 1
        end
        runs += 1
        wait frames = 1
    end
)";
constexpr int kX = 1000, kN = 1002, kRuns = 1003;

struct LoopGame {
  VirtualClock clock;
  HeadlessDialogs dialogs{true};
  MemoryFileSystem fs;
  Engine engine{{&clock, &dialogs, &fs}};
  bool ok = false;

  LoopGame() {
    asmtool::AssembleResult a = asmtool::assemble("loop.mvp", {{"loop.mvp", kProject}, {"loop.mvs", kSource}});
    if (!a.ok) {
      std::fprintf(stderr, "%s\n", a.error.c_str());
      return;
    }
    for (const auto& [name, bytes] : a.files) fs.add_file(name, bytes);
    ok = start_engine(engine) == 0;
  }

  // Runs frames until the loop has run once more with the given n; returns x.
  int64_t run(int64_t n) {
    store_integer_element(engine, kN, 0, n);
    int64_t before = read_integer_element(engine, kRuns, 0);
    while (read_integer_element(engine, kRuns, 0) == before)
      if (run_frame(engine)) return -1;
    return read_integer_element(engine, kX, 0);
  }
};

double children_cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

// Iterations per CPU second of the same loop in a separate Lua 5.4 process (0 when
// unavailable). CPU time, not wall time, so that a busy machine skews neither side; measured
// again beside each of our runs, so that both see the same machine.
double lua_iterations_per_second() {
  const long n = 20000000;
  std::string cmd = "lua5.4 -e 'local i,x,n=0,0," + std::to_string(n) +
                    "; while i < n do x = x + i * 2; i = i + 1 end' >/dev/null 2>&1";
  double before = children_cpu_seconds();
  int status = std::system(cmd.c_str());
  double seconds = children_cpu_seconds() - before;
  return status == 0 && seconds > 0 ? double(n) / seconds : 0;
}

void BM_InterpreterLoop(benchmark::State& state) {
  const int64_t n = state.range(0);
  LoopGame game;
  if (!game.ok || game.run(10) != 90) {
    state.SkipWithError("the loop script does not run or computes a wrong result");
    return;
  }
  double seconds = 0;
  for (auto _ : state) {
    std::clock_t start = std::clock();
    benchmark::DoNotOptimize(game.run(n));
    seconds += double(std::clock() - start) / CLOCKS_PER_SEC;
  }
  double iterations = double(state.iterations()) * double(n);
  double rate = seconds > 0 ? iterations / seconds : 0;
  double lua = lua_iterations_per_second();
  state.counters["iter/s"] = rate;
  state.counters["instr/s"] = rate * 4;
  state.counters["lua_iter/s"] = lua;
  state.counters["lua/ours"] = rate > 0 ? lua / rate : 0;  // how many times faster Lua runs the loop
}
BENCHMARK(BM_InterpreterLoop)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
