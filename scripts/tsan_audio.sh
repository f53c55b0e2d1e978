#!/usr/bin/env bash
# The audio tests under ThreadSanitizer: a build of their own in build/tsan (ThreadSanitizer
# cannot be combined with the AddressSanitizer build of the test run), then the stream tests
# (the reader threads, the ring and the mixer) and the mixer tests. Any race reported fails.
#
#   bash scripts/tsan_audio.sh [GTEST_FILTER]
set -euo pipefail
cd "$(dirname "$0")/.."
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(cd .. && pwd)}"
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTPX_SANITIZE=OFF \
  -DTPX_TESTS=ON -DTPX_BENCH=OFF -DCMAKE_CXX_FLAGS="-fsanitize=thread" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" >/dev/null
cmake --build build/tsan -j8 --target audio_stream_tests audio_tests
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 exitcode=66"
filter="${1:-*}"
build/tsan/tests/audio/audio_stream_tests --gtest_filter="$filter"
build/tsan/tests/audio/audio_tests --gtest_filter="$filter"
echo "ThreadSanitizer: no race reported"
