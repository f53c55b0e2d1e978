#!/usr/bin/env bash
# The demo in a real window on an X server of its own (run under tests/xvfb_run.sh), with its
# sound on SDL: SDL's dummy driver where the machine has no sound device, so the run must
# open a device, play music, a click and a voice, and end without a word on standard error;
# then with a driver that does not exist, the game must run silent and say so exactly once.
#   windowed_demo_test.sh BUILD_DIR WORK_DIR
set -u
build=$1
work=$2
rm -rf "$work" && mkdir -p "$work"
fail() { echo "FAIL: $*"; exit 1; }
printf '40 click 400 300\n80 keydown right\n81 keyup right\n' > "$work/input.txt"
run() {
  timeout 120 "$build/src/app/tpx" --step 16 --ticks 300 --input "$work/input.txt" "$build/demo/game" \
    >"$work/out.txt" 2>"$work/err.txt"
}
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
if [ -z "${SDL_AUDIODRIVER:-}" ]; then export SDL_AUDIODRIVER=dummy; fi
run || fail "the windowed demo ended with status $? ($(cat "$work/err.txt"))"
# The engine's own lines begin with "tpx:"; the platform's notes (Qt, the leak report's
# suppressions) are not the game's.
grep -q '^tpx:' "$work/err.txt" && fail "standard error: $(cat "$work/err.txt")"
[ -s "$work/out.txt" ] && fail "standard output: $(cat "$work/out.txt")"
SDL_AUDIODRIVER=no-such-driver run || fail "the silent run ended with status $?"
[ "$(grep -c 'no sound device' "$work/err.txt")" -eq 1 ] || fail "no single 'no sound device' line: $(cat "$work/err.txt")"
[ "$(grep -c '^tpx:' "$work/err.txt")" -eq 1 ] || fail "more on standard error: $(cat "$work/err.txt")"
echo PASS
