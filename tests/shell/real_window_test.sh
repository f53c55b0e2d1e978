#!/usr/bin/env bash
# Real-window runs of tpx on an X server of their own (run under tests/xvfb_run.sh):
#   the window appears with the game title and the menu bar, a screenshot shows the rendered
#   scene, Alt+Enter (real key events) switches to full screen and back, a second plain start
#   exits at once without a window, "/KILL" from a second process makes the first leave its
#   loop normally with status 0, and an --input replay drives a windowed run.
# Usage: real_window_test.sh BINARY_DIR WORK_DIR XFAKE
set -u
bin=$1
work=$2
xfake=$3
tpx=$bin/src/app/tpx
rm -rf "$work" && mkdir -p "$work/tmp" && cd "$work" || exit 1
# The single-instance claims live in the temporary folder: a private one keeps this test
# apart from any other copy of the game the user runs meanwhile.
export TMPDIR=$work/tmp
unset XDG_RUNTIME_DIR
fail() { echo "FAIL: $*"; [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null; exit 1; }

cat > game.tps <<'TPS'
title "Shell Window Test";
function main() {
  ColorSet(1, 255, 0, 0, 255);
  PrimSetTile(1, 1, 100, 100, 200, 150);
  PrimGroupIn(1, 0);
  while (true) { ThreadNext(); }
}
TPS
"$bin/tools/tpxtool/tpxtool" script compile game.tps -o game.bch || fail "compile"

# The window's geometry "WxH+X+Y" once it is mapped (empty when there is none).
geometry() { xwininfo -root -tree | grep '"Shell Window Test"' | grep -o '[0-9]*x[0-9]*+[0-9]*+[0-9]*' | head -1; }
wait_for() {  # wait_for PATTERN: until the geometry matches, at most 30 s (a loaded machine is slow)
  for _ in $(seq 300); do [[ "$(geometry)" =~ $1 ]] && return 0; sleep 0.1; done
  return 1
}
# Counts the pixels of pure red (the tile) in a screenshot of the whole screen.
red_pixels() {
  ffmpeg -loglevel error -y -f x11grab -i "$DISPLAY" -frames:v 1 -f rawvideo -pix_fmt rgb24 shot.rgb || return 1
  python3 -c 'import sys; d=open("shot.rgb","rb").read(); print(sum(1 for i in range(0,len(d),3) if d[i:i+3]==b"\xff\x00\x00"))'
}

"$tpx" --step 16 . > first.log 2>&1 &
pid=$!

# The client area of 640 x 480 and the menu bar above it.
wait_for '^640x(4[89][1-9]|49[0-9]|[5-9][0-9][0-9])\+' || fail "no window titled 'Shell Window Test' with a menu bar ($(geometry))"
# until_red TEST: screenshots until the red pixel count passes `[ COUNT TEST ]`, at most 30 s.
until_red() {
  for _ in $(seq 150); do
    red=$(red_pixels) || fail "screenshot"
    [ "$red" "$@" ] && return 0
    sleep 0.2
  done
  return 1
}
until_red -eq $((200 * 150)) || fail "the windowed scene shows $red red pixels, not 30000"

# Alt+Enter: full screen, the scene scaled to the screen with its proportions kept (the tile
# grows with it). Without a window manager the keyboard follows the pointer: put it on the game.
screen=$(xwininfo -root | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w "x" h}')
"$xfake" move 300 300 && "$xfake" keys alt return || fail "cannot send keys"
wait_for "^${screen}\+" || fail "no full screen after Alt+Enter ($(geometry), screen $screen)"
until_red -gt $((200 * 150 * 3)) || fail "the full-screen scene is not scaled up ($red red pixels)"
"$xfake" keys alt return
wait_for '^640x' || fail "Alt+Enter did not come back from full screen ($(geometry))"

# A second plain start: ends at once and quietly, and no second window appears.
start=$(date +%s)
"$tpx" . > second.log 2>&1
status=$?
[ "$status" -eq 0 ] || fail "second start exited with $status"
[ $(( $(date +%s) - start )) -le 5 ] || fail "second start did not end at once"
[ "$(xwininfo -root -tree | grep -c '"Shell Window Test"')" -eq 1 ] || fail "a second window appeared"
grep -q '\[' second.log && fail "second start printed: $(cat second.log)"

# "/KILL" (and its long form) from a second process: the first closes without asking.
"$tpx" /KILL 2> kill.log || fail "/KILL exited with $?: $(cat kill.log)"
grep -q "^tpx: closed the copy playing $work (pid $pid)$" kill.log || fail "/KILL said: $(cat kill.log)"
wait "$pid"
status=$?
pid=
[ "$status" -eq 0 ] || fail "the running copy exited with $status after /KILL: $(cat first.log)"
"$tpx" --kill 2> kill.log || fail "--kill with no running copy exited with $?"
grep -q "^tpx: no copy of the engine is running$" kill.log || fail "--kill with no running copy said: $(cat kill.log)"

# A windowed run driven by --input: the menu command of full screen at tick 30, the end after
# tick 200 (a normal end, status 0).
printf '30 command 40008\n' > input.txt
"$tpx" --step 16 --ticks 200 --input input.txt . > replay.log 2>&1 &
pid=$!
wait_for "^${screen}\+" || fail "the replayed command did not switch to full screen ($(geometry))"
wait "$pid"
status=$?
pid=
[ "$status" -eq 0 ] || fail "the replayed run exited with $status: $(cat replay.log)"
echo "PASS"
