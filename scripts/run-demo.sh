#!/usr/bin/env bash
# Builds the engine and the demo game, then runs the demo.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/deps.sh
scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
exec build/src/app/mvengine "$@" build/examples/demo
