#!/usr/bin/env bash
# Builds the engine and the demo game, then runs the demo. Until windows exist it runs
# headless and prints the game's variables at the end.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/deps.sh
scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
exec build/src/app/mvengine --headless --release --dump-vars /dev/stdout "$@" build/examples/demo
