#!/usr/bin/env bash
# Sets up, builds the engine optimised and plays the demo game.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTPX_TESTS=OFF -DTPX_BENCH=OFF
# Only what it runs: the engine and the demo game (with the toolkit that builds it).
cmake --build build/release -j"$(nproc)" --target tpx demo
exec build/release/src/app/tpx "$@" build/release/demo/game
