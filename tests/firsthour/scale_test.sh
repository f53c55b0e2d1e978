#!/usr/bin/env bash
# The window scale under an X server of its own (xvfb_run.sh with a 1920 x 1400 screen): the demo
# at --scale 2 shows exactly its frame with every pixel doubled; the pointer over the star's
# scaled place lights the star as in a headless run with the pointer there (the game's hit
# test sees game pixels); --scale auto picks the largest whole scale that fits the screen.
# Usage: scale_test.sh BINARY_DIR WORK_DIR XFAKE
set -u
. "$(dirname "$0")/lib.sh" "$1" "$2" || { echo "FAIL: cannot set up"; exit 1; }
xfake=$3
export QT_QPA_PLATFORM=xcb
demo=$bin/demo/game
geometry() { xwininfo -root -tree | grep '"TPX デモ"' | grep -o '[0-9]*x[0-9]*+[0-9]*+[0-9]*' | head -1; }
wait_geometry() {  # until the window's geometry matches PATTERN
  for _ in $(seq 300); do [[ "$(geometry)" =~ $1 ]] && return 0; sleep 0.1; done
  return 1
}
# rgb PNG: the picture as raw RGB bytes.
rgb() { ffmpeg -loglevel error -y -i "$1" -f rawvideo -pix_fmt rgb24 "$2"; }

# The pointer starts off the game; at tick 300 the game stops (activation lost), keeping its
# frame 300 on the screen.
"$xfake" move 1900 1390 || fail "xfake"
printf '301 activate 0\n' > freeze.txt
"$tpx" --scale 2 --step 16 --input freeze.txt --shot 300:"$PWD/window300.png" "$demo" > run.log 2>&1 &
pid=$!; pids+=($pid)
wait_geometry '^1600x12[0-9][0-9]\+0\+0$' || fail "no 1600 x 1200 game area ($(geometry)): $(cat run.log)"
height=$(geometry | sed 's/^1600x\([0-9]*\)+.*/\1/')
top=$((height - 1200))  # the menu bar lies above the game area
# The pointer over the star's centre (client 110, 110) and a click there, early in the run.
"$xfake" move 220 $((top + 220)) && "$xfake" click 220 $((top + 220)) || fail "xfake"
grab() {
  ffmpeg -loglevel error -y -f x11grab -draw_mouse 0 -video_size 1600x1200 -i "$DISPLAY+0,$top" -frames:v 1 \
    -f rawvideo -pix_fmt rgb24 "$1" || fail "screen grab"
}
# Tick 300 has rendered once its shot is written (a loaded machine gets 60 s); the picture on
# the screen follows it.
for _ in $(seq 600); do [ -s window300.png ] && break; sleep 0.1; done
[ -s window300.png ] || fail "the scaled run did not reach tick 300: $(cat run.log)"
# The star turns every tick: once two grabs a second apart are equal, the game has stopped.
frozen=
for _ in $(seq 60); do
  grab window.rgb; sleep 1; grab again.rgb
  if cmp -s window.rgb again.rgb; then frozen=1; break; fi
done
[ -n "$frozen" ] || fail "the scaled run did not stop at tick 300"
"$tpx" --kill "$demo" 2> kill.log || fail "--kill: $(cat kill.log)"
wait_gone "$pid" || fail "the scaled run did not end"

# The same run headless: the pointer over the star and a click from the start.
printf '1 move 110 110\n2 click 110 110\n' > replay.txt
"$tpx" --headless --step 16 --ticks 300 --input replay.txt --shot 300:"$PWD/headless.png" "$demo" > h.log 2>&1 ||
  fail "headless run: $(cat h.log)"
rgb headless.png headless.rgb || fail "png"
printf '1 click 700 500\n' > unlit.txt
"$tpx" --headless --step 16 --ticks 300 --input unlit.txt --shot 300:"$PWD/unlit.png" "$demo" > h.log 2>&1 ||
  fail "headless run: $(cat h.log)"
rgb unlit.png unlit.rgb || fail "png"
rgb window300.png shot.rgb || fail "png"
# The screen is compared with the window's own frame 300, exactly; with the headless run only
# where the pointer acts (the star): when the X click lands, in game ticks, depends on the
# machine's load, and a late one moves the scene on.
python3 - <<'PY' || fail "the scaled window is not its frame doubled, or the star is not lit"
import sys
w, h = 800, 600
small = open("headless.rgb", "rb").read()
unlit = open("unlit.rgb", "rb").read()
shot = open("shot.rgb", "rb").read()
big = open("window.rgb", "rb").read()
assert len(small) == len(shot) == w * h * 3 and len(big) == 4 * w * h * 3, (len(small), len(shot), len(big))
def star(d):  # the star's picture, 128 x 128 from (46, 46)
    return b"".join(d[(y * w + 46) * 3:(y * w + 174) * 3] for y in range(46, 174))
assert star(small) != star(unlit), "the star does not light under the pointer in the headless run"
assert star(shot) == star(small), "the pointer over the star's scaled place did not light it"
bad = 0
for y in range(2 * h):
    row = big[y * 2 * w * 3:(y + 1) * 2 * w * 3]
    src = shot[(y // 2) * w * 3:(y // 2 + 1) * w * 3]
    doubled = b"".join(src[x * 3:x * 3 + 3] * 2 for x in range(w))
    if row != doubled:
        bad += 1
if bad:
    print(f"{bad} rows differ", file=sys.stderr)
    sys.exit(1)
PY

# --scale auto: 800 x 600 twice is the largest that fits a 1920 x 1400 screen with the menu bar.
"$tpx" --scale auto --step 16 "$demo" > auto.log 2>&1 &
pid=$!; pids+=($pid)
wait_geometry '^1600x12[0-9][0-9]\+' || fail "--scale auto: $(geometry): $(cat auto.log)"
"$tpx" --kill "$demo" 2> kill.log || fail "--kill: $(cat kill.log)"
wait_gone "$pid" || fail "the auto-scaled run did not end"
"$tpx" --scale 5 "$demo" 2> err.log; [ $? -eq 2 ] || fail "--scale 5 is not a bad command line"
echo PASS
