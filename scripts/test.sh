#!/usr/bin/env bash
# Builds and runs every test: the plain build, then the ASan + UBSan build, the threaded sound
# tests under ThreadSanitizer, then each fuzz target for a few seconds.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/deps.sh

jobs=$(nproc)
scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
(cd build && ctest --output-on-failure -j "$jobs")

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
