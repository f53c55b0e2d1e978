#!/usr/bin/env bash
# Builds the Debian package of an optimised build (no sanitizers, no tests):
#   bash scripts/package.sh [BUILD_DIR]     (default build/package)
# The package is written to BUILD_DIR/packages/ and checked with lintian.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/package}
bash "$root/scripts/setup.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTPX_SANITIZE=OFF -DTPX_TESTS=OFF -DTPX_BENCH=OFF
cmake --build "$build" -j"${JOBS:-4}"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$build/packages"
deb=$(ls "$build"/packages/tpx_*.deb | head -1)
lintian --tag-display-limit 0 "$deb" || true
echo "$deb"
