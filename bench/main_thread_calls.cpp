// The cost of handing a call to the main thread in frame-thread mode: a frame makes a handful
// of window-system calls (events, input, present), each a round trip through the main thread.
#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <thread>

#include "host/main_thread_calls.h"

namespace {

void BM_MainThreadRoundTrip(benchmark::State& state) {
  std::unique_ptr<mv::MainThreadCalls> calls;
  std::atomic<bool> ready{false}, done{false};
  // The serving thread stands for the main thread: it owns the calls object.
  std::thread main_thread([&] {
    calls = std::make_unique<mv::MainThreadCalls>();
    ready = true;
    while (!done) calls->serve(std::chrono::milliseconds(2));
  });
  while (!ready) std::this_thread::yield();
  int counter = 0;
  for (auto _ : state) calls->run([&] { ++counter; });
  done = true;
  calls->wake();
  main_thread.join();
  benchmark::DoNotOptimize(counter);
}
BENCHMARK(BM_MainThreadRoundTrip)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
