#!/usr/bin/env bash
# Without a display: one clear line on standard error, exit 1, no abort and no core dump;
# --headless still plays.
set -u
. "$(dirname "$0")/lib.sh" "$1" "$2" || { echo "FAIL: cannot set up"; exit 1; }
game g "No Display"
ulimit -c 0
for display in unset ":93"; do
  if [ "$display" = unset ]; then
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$tpx" g > out.log 2> err.log
  else
    env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY="$display" "$tpx" g > out.log 2> err.log
  fi
  status=$?
  [ "$status" -eq 1 ] || fail "display $display: exit status $status, not 1: $(cat err.log)"
  [ "$(wc -l < err.log)" -eq 1 ] || fail "display $display: not one line: $(cat err.log)"
  grep -q -- "--headless" err.log || fail "display $display: the line does not mention --headless: $(cat err.log)"
  [ -s out.log ] && fail "display $display: standard output: $(cat out.log)"
done
grep -q "^tpx: error: cannot open the display ':93'; --headless runs without one$" err.log || fail "$(cat err.log)"
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$tpx" g > err.log 2>&1 && fail "exit 0 without a display"
grep -q "^tpx: error: no display: neither DISPLAY nor WAYLAND_DISPLAY is set; --headless runs without one$" err.log ||
  fail "$(cat err.log)"
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$tpx" --headless --ticks 3 g > out.log 2>&1 ||
  fail "--headless without a display: $(cat out.log)"
echo PASS
