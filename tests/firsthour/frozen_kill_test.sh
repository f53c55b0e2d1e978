#!/usr/bin/env bash
# --kill closes a copy whose script loops without ever yielding: the request is heard on the
# listener's own thread, the stop request ends the script's turn, and the game ends through
# the normal shut-down (status 0). Before the copy has really ended, --kill does not report it
# closed. TPX_INTERPRETER_STOPS=0: the interpreter does not test the stop request (yet).
set -u
. "$(dirname "$0")/lib.sh" "$1" "$2" || { echo "FAIL: cannot set up"; exit 1; }
export QT_QPA_PLATFORM=offscreen
work=$(pwd -P)
mkdir frozen
printf 'title "Frozen";\nfunction main() { var n = 0; while (true) { n = n + 1; } }\n' > frozen/game.tps
"$tool" script compile frozen/game.tps -o frozen/game.bch || fail "compile"
"$tpx" frozen > run.log 2>&1 &
pid=$!; pids+=($pid)
# The copy listens once its socket lies in the runtime folder (30 s for a loaded machine);
# a moment more puts its script well inside the loop, which only makes the kill harder.
for _ in $(seq 300); do compgen -G "$XDG_RUNTIME_DIR/*.sock" > /dev/null && break; sleep 0.1; done
compgen -G "$XDG_RUNTIME_DIR/*.sock" > /dev/null || fail "the frozen game does not listen: $(cat run.log)"
sleep 1
kill -0 "$pid" || fail "the frozen game did not start: $(cat run.log)"
"$tpx" --kill frozen 2> kill.log
status=$?
if [ "${TPX_INTERPRETER_STOPS:-1}" = 1 ]; then
  [ "$status" -eq 0 ] || fail "--kill exited with $status: $(cat kill.log)"
  grep -qx "tpx: closed the copy playing $work/frozen (pid $pid)" kill.log || fail "--kill said: $(cat kill.log)"
  wait_gone "$pid" || fail "the frozen copy still runs"
  [ "$gone_status" -eq 0 ] || fail "the frozen copy exited with $gone_status: $(cat run.log)"
else
  # The interpreter does not test the stop request yet: the request still reaches the frozen
  # copy (it answers from its own thread), and --kill says it has not ended instead of
  # reporting success.
  [ "$status" -eq 1 ] || fail "--kill exited with $status: $(cat kill.log)"
  grep -qx "tpx: error: asked the copy playing $work/frozen (pid $pid) to close; it is still running" kill.log ||
    fail "--kill said: $(cat kill.log)"
fi
echo PASS
