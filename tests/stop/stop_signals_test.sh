#!/usr/bin/env bash
# SIGTERM and SIGINT end tpx through its normal shut-down (exit status 0, not death by the
# signal), whether the script is frozen in a loop that never yields or healthy (yielding
# every frame); headless always, in a real window too when MODE is "windowed" (run under
# `xvfb-run -a`).
# Usage: stop_signals_test.sh BINARY_DIR WORK_DIR MODE
set -u
bin=$1
work=$2
mode=$3
tpx=$bin/src/app/tpx
tool=$bin/tools/tpxtool/tpxtool
rm -rf "$work" && mkdir -p "$work/tmp" && cd "$work" || exit 1
export TMPDIR=$work/tmp  # a single-instance server of this test's own
pid=
fail() { echo "FAIL: $*"; [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null; exit 1; }

# Each game twice: headless its start is announced by a line on standard output; windowed
# by the window appearing (a message box there would wait for an answer).
write_games() {  # write_games DIR ANNOUNCE
  mkdir -p "$1/frozen" "$1/healthy"
  cat > "$1/frozen/game.tps" <<TPS
title "Stop Test";
function started() { $2 }
function spin(n) { while (true) { n = n + 1; } }
function main() {
  started();
  spin(0);
}
TPS
  cat > "$1/healthy/game.tps" <<TPS
title "Stop Test";
function started() { $2 }
function main() {
  started();
  while (true) { ThreadNext(); }
}
TPS
  for game in frozen healthy; do
    "$tool" script compile "$1/$game/game.tps" -o "$1/$game/game.bch" || fail "compile $1/$game"
  done
}
write_games h 'Debmess("%s", "started");'
write_games w ''

started() {
  if [ "${1:-}" = --headless ]; then grep -q started "$log"
  else xwininfo -root -tree | grep -q '"Stop Test"'; fi
}

# run GAME SIGNAL ARGS...: starts tpx, waits for its first line, sends the signal, and
# expects a normal end within 20 s.
run() {
  local game=$1 sig=$2
  shift 2
  log=${game//\//-}-$sig.log
  "$tpx" "$@" "$game" > "$log" 2>&1 &
  pid=$!
  for _ in $(seq 300); do started "$@" && break; sleep 0.1; done
  started "$@" || fail "$game ($*) did not start: $(cat "$log")"
  sleep 0.5  # well inside the frozen loop by now
  kill -s "$sig" "$pid"
  for _ in $(seq 200); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && fail "$game ($*) still runs 20 s after SIG$sig"
  wait "$pid"
  local status=$?
  pid=
  [ "$status" -eq 0 ] || fail "$game ($*) ended by SIG$sig with status $status: $(cat "$log")"
}

for sig in TERM INT; do
  for game in frozen healthy; do
    run h/$game $sig --headless
    if [ "$mode" = windowed ]; then run w/$game $sig; fi
  done
done
echo "PASS"
