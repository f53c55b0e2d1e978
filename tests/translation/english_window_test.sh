#!/usr/bin/env bash
# The demo in English in a real window (run under tests/xvfb_run.sh): --lang en picks the demo's
# translations/en.po, the counts line names it, and the window's frame (kept as
# english_window.png in the work folder, the test's screenshot) is the frame a headless run
# of the same ticks draws, with the English message in it.
#   english_window_test.sh BUILD_DIR WORK_DIR
set -u
build=$1
work=$2
rm -rf "$work" && mkdir -p "$work"
fail() { echo "FAIL: $*"; exit 1; }
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
if [ -z "${SDL_AUDIODRIVER:-}" ]; then export SDL_AUDIODRIVER=dummy; fi
printf '70 click 400 300\n' > "$work/input.txt"
play() {  # play NAME [OPTIONS]
  local name=$1
  shift
  timeout 120 "$build/src/app/tpx" --step 16 --ticks 240 --lang en --input "$work/input.txt" \
    --save-dir "$work/saves_$name" --shot "240:$work/$name.png" "$@" "$build/demo/game" \
    >"$work/$name.out" 2>"$work/$name.err" || fail "$name ended with status $? ($(cat "$work/$name.err"))"
}
play english_window
grep -q '^tpx: translation .*/translations/en.po: 7 applied, .* 0 mismatched' "$work/english_window.err" ||
  fail "no counts line: $(cat "$work/english_window.err")"
[ -s "$work/english_window.png" ] || fail "no screenshot"
play headless --headless
cmp -s "$work/english_window.png" "$work/headless.png" || fail "the window's frame differs from the headless one"
play japanese --headless --translation none
cmp -s "$work/japanese.png" "$work/headless.png" && fail "the English frame is the Japanese one"
echo "screenshot: $work/english_window.png"
echo PASS
