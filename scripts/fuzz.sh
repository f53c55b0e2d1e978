#!/usr/bin/env bash
# Long fuzzing by hand: scripts/fuzz.sh TARGET SECONDS. Builds the libFuzzer targets with
# clang under the sanitizers and runs one; new findings go to fuzz/corpus/TARGET/.
set -euo pipefail
cd "$(dirname "$0")/.."
target=$1; seconds=${2:-300}
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTPX_SANITIZE=ON -DTPX_FUZZ=ON -DTPX_TESTS=OFF -DTPX_BENCH=OFF -DTPX_GUI=OFF
cmake --build build/fuzz -j"$(nproc)" --target "fuzz_$target"
mkdir -p "build/fuzz/work/$target" "fuzz/corpus/$target"
"build/fuzz/fuzz/"*/"fuzz_$target" -max_total_time="$seconds" -artifact_prefix="fuzz/corpus/$target/crash-" \
  "build/fuzz/work/$target" "fuzz/corpus/$target"
