#!/usr/bin/env bash
# Builds optimised and runs every benchmark (never part of the test run).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTPX_TESTS=OFF -DTPX_BENCH=ON
cmake --build build/bench -j"$(nproc)"
for b in build/bench/bench/*/bench_*; do
  [ -x "$b" ] && "$b" "$@"
done
