#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for the given number of seconds.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-20}
cd "$root"
if ! ls tests/fuzz/*.cpp >/dev/null 2>&1; then
  exit 0
fi
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
if [ ! -f build-fuzz/build.ninja ]; then
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMV_FUZZ=ON \
    -DMV_TESTS=ON -DMV_BENCH=OFF >/dev/null
fi
# Only the fuzz targets and what they link.
targets=$(for src in tests/fuzz/*.cpp; do basename "$src" .cpp; done)
cmake --build build-fuzz --parallel "$(nproc)" --target $targets
for src in tests/fuzz/*.cpp; do
  name=$(basename "$src" .cpp)
  corpus="build-fuzz/corpus/$name"
  mkdir -p "$corpus"
  echo "fuzzing $name for ${seconds}s" >&2
  # Seeds kept in the repository (tests/fuzz/seeds/<name>) start a target off; new finds stay in the build.
  seeds=(); [ -d "tests/fuzz/seeds/$name" ] && seeds=("tests/fuzz/seeds/$name")
  "build-fuzz/tests/$name" -max_total_time="$seconds" -print_final_stats=0 "$corpus" "${seeds[@]}" 2>"build-fuzz/$name.log" \
    || { tail -n 60 "build-fuzz/$name.log"; exit 1; }
done
