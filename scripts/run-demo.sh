#!/usr/bin/env bash
# Builds the engine and the demo game, then runs the demo in a window. Without a display the
# engine says so and runs it headless; the game's variables are then printed at the end.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/deps.sh
scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec build/src/app/mvengine --release "$@" build/examples/demo
fi
exec build/src/app/mvengine --release --dump-vars - "$@" build/examples/demo
