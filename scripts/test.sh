#!/usr/bin/env bash
# Builds and runs every test: the plain build and a short run of each benchmark program, then the
# ASan + UBSan build, then each fuzz target for a few seconds.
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

scripts/fuzz.sh 20
