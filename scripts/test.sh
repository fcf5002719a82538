#!/usr/bin/env bash
# Builds and runs every test: the plain build and a short run of each benchmark program, then the
# ASan + UBSan build, the threaded sound tests under ThreadSanitizer, then each fuzz target for a
# few seconds.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/deps.sh

jobs=$(nproc)
scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
(cd build && ctest --output-on-failure -j "$jobs")

# Every benchmark program runs once, each case for one iteration (the pack archive small): one
# that can no longer run fails here. Its figures are not judged.
for bench in build/bench/bench_*; do
  [ -x "$bench" ] || continue
  args=(--benchmark_min_time=0)
  [ "$(basename "$bench")" = bench_pack_read ] && args+=(--mb=4)
  if ! out=$("$bench" "${args[@]}" 2>&1) || grep -q "ERROR OCCURRED" <<<"$out"; then
    printf '%s\n' "$out"
    echo "$bench did not run" >&2
    exit 1
  fi
done

scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMV_SANITIZE=ON -DMV_BENCH=OFF
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
   ctest --output-on-failure -j "$jobs")

# The threads that share the engine lock and the mixer's lock, under ThreadSanitizer: only the
# programs whose tests start threads are built and run.
[ -f build-tsan/build.ninja ] ||
  cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMV_TSAN=ON -DMV_BENCH=OFF >/dev/null
CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1 cmake --build build-tsan --target test_sound
TSAN_OPTIONS=halt_on_error=1 build-tsan/tests/test_sound --gtest_filter='SoundThread.*'

scripts/fuzz.sh 20
