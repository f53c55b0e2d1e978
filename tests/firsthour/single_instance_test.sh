#!/usr/bin/env bash
# One copy per user and game, under one X server (run under tests/xvfb_run.sh): two different games
# run side by side; a second copy of one of them asks the first to come to the front, says so
# and exits 0; --kill GAME_DIR closes only that game's copy, --kill without a folder every copy;
# either says what it found; a copy killed with kill -9 never blocks the next start; and of
# two copies started at the same moment exactly one runs, twenty times over.
set -u
. "$(dirname "$0")/lib.sh" "$1" "$2" || { echo "FAIL: cannot set up"; exit 1; }
export QT_QPA_PLATFORM=xcb
work=$(pwd -P)
game a "Game A"
game b "Game B"
windows() { xwininfo -root -tree | grep -c "\"$1\""; }
wait_window() {
  for _ in $(seq 300); do [ "$(windows "$1")" -ge 1 ] && return 0; sleep 0.1; done
  return 1
}
# The top-level windows from the top down, as the X server stacks them.
stacking() { xwininfo -root -children | grep -o '"Game [AB]"' | tr -d '"' | tr '\n' ','; }

"$tpx" --step 16 a > a.log 2>&1 &
pa=$!; pids+=($pa)
wait_window "Game A" || fail "no window for game A: $(cat a.log)"
"$tpx" --step 16 b > b.log 2>&1 &
pb=$!; pids+=($pb)
wait_window "Game B" || fail "no window for game B beside A: $(cat b.log)"

# A second copy of A: brought to the front, one line, exit 0, at once.
for _ in $(seq 200); do [[ "$(stacking)" == "Game B,Game A," ]] && break; sleep 0.1; done
[[ "$(stacking)" == "Game B,Game A," ]] || fail "B, started last, is not on top: $(stacking)"
start=$(date +%s)
"$tpx" a > second.log 2>&1
status=$?
[ "$status" -eq 0 ] || fail "the second copy of A exited with $status: $(cat second.log)"
[ $(( $(date +%s) - start )) -le 15 ] || fail "the second copy did not end at once (a loaded machine gets 15 s)"
grep -qx "tpx: $work/a is already being played (pid $pa); its window was brought to the front" second.log ||
  fail "the second copy said: $(cat second.log)"
[ "$(windows "Game A")" -eq 1 ] || fail "a second window of A appeared"
for _ in $(seq 200); do [[ "$(stacking)" == "Game A,Game B," ]] && break; sleep 0.1; done
[[ "$(stacking)" == "Game A,Game B," ]] || fail "A was not raised above B: $(stacking)"

# --kill A closes A only; a second --kill A finds none.
"$tpx" --kill a 2> kill.log || fail "--kill a exited with $?: $(cat kill.log)"
grep -qx "tpx: closed the copy playing $work/a (pid $pa)" kill.log || fail "--kill a said: $(cat kill.log)"
wait_gone "$pa" || fail "A still runs after --kill a"
[ "$gone_status" -eq 0 ] || fail "A exited with $gone_status after --kill: $(cat a.log)"
kill -0 "$pb" || fail "--kill a closed B too"
"$tpx" --kill a 2> kill.log || fail "--kill a with none running exited with $?"
grep -qx "tpx: no copy is playing $work/a" kill.log || fail "--kill a with none running said: $(cat kill.log)"

# kill -9 of B: the next start of B runs (the claim died with its holder).
kill -9 "$pb"; wait "$pb" 2>/dev/null
# The X server drops the dead copy's window on its own time.
for _ in $(seq 300); do [ "$(windows "Game B")" -eq 0 ] && break; sleep 0.1; done
[ "$(windows "Game B")" -eq 0 ] || fail "the window of the killed B stays"
"$tpx" --step 16 b > b.log 2>&1 &
pb=$!; pids+=($pb)
# Its window shows once it holds the claim (a blocked copy would have said so and ended).
wait_window "Game B" || fail "B did not start again after kill -9: $(cat b.log)"
kill -0 "$pb" || fail "B did not start again after kill -9: $(cat b.log)"
grep -q "already being played" b.log && fail "the dead copy blocked B: $(cat b.log)"
# --kill without a folder: every copy of this user.
"$tpx" --step 16 a > a.log 2>&1 &
pa=$!; pids+=($pa)
wait_window "Game A" || fail "A did not start again: $(cat a.log)"
"$tpx" --kill 2> kill.log || fail "--kill exited with $?: $(cat kill.log)"
grep -qx "tpx: closed the copy playing $work/a (pid $pa)" kill.log || fail "--kill said: $(cat kill.log)"
grep -qx "tpx: closed the copy playing $work/b (pid $pb)" kill.log || fail "--kill said: $(cat kill.log)"
wait_gone "$pa" && wait_gone "$pb" || fail "a copy still runs after --kill"

# The race: two copies of one game at the same moment, twenty times; exactly one runs.
game r "Race"
for round in $(seq 20); do
  "$tpx" --step 16 r > r1.log 2>&1 &
  p1=$!
  "$tpx" --step 16 r > r2.log 2>&1 &
  p2=$!
  pids+=($p1 $p2)
  # The loser ends on its own once the winner answers; the winner stays.
  loser=
  for _ in $(seq 300); do
    kill -0 "$p1" 2>/dev/null || { loser=$p1; winner=$p2; break; }
    kill -0 "$p2" 2>/dev/null || { loser=$p2; winner=$p1; break; }
    sleep 0.05
  done
  [ -n "$loser" ] || fail "round $round: both copies run"
  wait "$loser"
  [ $? -eq 0 ] || fail "round $round: the second copy exited with an error: $(cat r1.log r2.log)"
  # The winner answered the loser, so it holds the claim: it must still run.
  kill -0 "$winner" 2>/dev/null || fail "round $round: neither copy runs: $(cat r1.log r2.log)"
  grep -q "already being played (pid $winner)" r1.log r2.log || fail "round $round: $(cat r1.log r2.log)"
  # The winner holds the name: --kill reaches it.
  "$tpx" --kill r 2> kill.log || fail "round $round: --kill: $(cat kill.log)"
  grep -qx "tpx: closed the copy playing $work/r (pid $winner)" kill.log || fail "round $round: --kill said: $(cat kill.log)"
  wait "$winner"
  [ $? -eq 0 ] || fail "round $round: the running copy exited with an error"
done
echo PASS
