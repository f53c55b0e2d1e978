#!/usr/bin/env bash
# SIGTERM and SIGINT end tpx through its normal shut-down (exit status 0, not death by the
# signal), whether the script is frozen in a loop that never yields or healthy (yielding
# every frame); headless always, in a real window too when MODE is "windowed" (run under
# tests/xvfb_run.sh). In a window also while a box or dialog waits for the player: an information
# box, the exit question, the settings and save/load dialogs, and the error box of a fatal
# error (that one ends with the fatal status, 1); and `tpx --kill` closes a copy waiting in
# a box, which names the requesting process on standard error.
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
[ "$mode" = windowed ] || { echo "PASS"; exit 0; }

# The windowed boxes and dialogs. A game that shows an information box at once; a folder
# without a script image, whose start-up ends in the fatal error box.
mkdir -p w/box w/none
printf 'title "Stop Test";\nfunction main() {\n  Debmess("box", 1);\n  while (true) { ThreadNext(); }\n}\n' > w/box/game.tps
"$tool" script compile w/box/game.tps -o w/box/game.bch || fail "compile w/box"
printf '1 command 40001\n' > exit.txt
printf '1 command 40010\n' > display.txt
printf '1 command 40006\n' > save.txt

# run_waiting NAME STATUS PATTERN SIGNAL ARGS...: starts tpx, waits until its standard error
# says PATTERN (at the info level each box and dialog says that it waits), sends SIGNAL once (or, for KILL, runs `tpx --kill` on
# the game), and expects the end within 20 s with STATUS.
run_waiting() {
  local name=$1 want=$2 pattern=$3 sig=$4
  shift 4
  log=$name-$sig.log
  "$tpx" --log-level info "$@" > "$log" 2>&1 &
  pid=$!
  for _ in $(seq 300); do grep -q -- "$pattern" "$log" && break; sleep 0.1; done
  grep -q -- "$pattern" "$log" || fail "$name: nothing waited for the player: $(cat "$log")"
  sleep 0.3
  if [ "$sig" = KILL ]; then
    "$tpx" --kill "${@: -1}" > kill.log 2>&1 &
    killer=$!
    wait "$killer" || fail "$name: tpx --kill failed: $(cat kill.log)"
  else
    kill -s "$sig" "$pid"
  fi
  for _ in $(seq 200); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && fail "$name still runs 20 s after SIG$sig"
  wait "$pid"
  local status=$?
  pid=
  [ "$status" -eq "$want" ] || fail "$name ended by SIG$sig with status $status, not $want: $(cat "$log")"
}

for sig in TERM INT; do
  run_waiting info 0 'message box waits' $sig w/box
  run_waiting question 0 'message box waits' $sig --input exit.txt w/healthy
  run_waiting display 0 'dialog 113 waits' $sig --input display.txt w/healthy
  run_waiting save 0 'dialog 111 waits' $sig --input save.txt w/healthy
  [ -e w/healthy/save001.bin ] && fail "a save dialog closed by SIG$sig saved"
  run_waiting error 1 'message box waits' $sig w/none
done
run_waiting kill 0 'message box waits' KILL w/box
grep -q "asked to by process $killer " "$log" || fail "the closed copy did not name the process that asked: $(cat "$log")"
[ "$(grep -c 'asked to by process' "$log")" -eq 1 ] || fail "not one line: $(cat "$log")"
echo "PASS"
