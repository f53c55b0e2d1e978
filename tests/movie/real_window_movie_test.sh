#!/usr/bin/env bash
# Movies in a real window on an X server of their own (run under tests/xvfb_run.sh): a two-second
# movie made here with ffmpeg plays over the game area (screenshots during play show its
# picture filling the client area), ends by itself and the script goes on (its next frame
# shows); then the same in full screen, where the picture fills the screen.
# Usage: real_window_movie_test.sh BINARY_DIR WORK_DIR
set -u
bin=$1
work=$2
tpx=$bin/src/app/tpx
rm -rf "$work" && mkdir -p "$work/tmp" && cd "$work" || exit 1
export TMPDIR=$work/tmp
fail() { echo "FAIL: $*"; [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null; exit 1; }

ffmpeg -nostdin -loglevel error -y -f lavfi -i color=c=red:size=320x240:rate=25:duration=2 \
  -f lavfi -i sine=frequency=440:duration=2 -c:v wmv2 -c:a wmav2 -f asf red.wmv || fail "ffmpeg"
cat > game.tps <<'TPS'
title "Movie Window Test";
function main() {
  ColorSet(1, 0, 0, 255, 255);
  PrimSetTile(1, 1, 0, 0, 640, 480);
  PrimGroupIn(1, 0);
  for (var i = 0; i < 40; i += 1) ThreadNext();
  MoviePlay("red.wmv", 0, 0);
  ColorSet(1, 0, 255, 0, 255);
  while (true) { ThreadNext(); }
}
TPS
"$bin/tools/tpxtool/tpxtool" script compile game.tps -o game.bch || fail "compile"

# Counts the pixels of a screenshot of the whole screen by colour: "R G B" of red-ish (the
# movie), pure blue (the game before it) and pure green (the game after it). The screenshot
# keeps every fourth pixel of every fourth row, so the counts are of 4 × 4 blocks.
count() {
  ffmpeg -loglevel error -y -f x11grab -draw_mouse 0 -i "$DISPLAY" -frames:v 1 -vf "scale=iw/4:ih/4:flags=neighbor" \
    -f rawvideo -pix_fmt rgb24 shot.rgb || return 1
  python3 -c '
d = open("shot.rgb", "rb").read()
red = blue = green = 0
for i in range(0, len(d), 3):
    r, g, b = d[i], d[i + 1], d[i + 2]
    if r > 200 and g < 70 and b < 70: red += 1
    elif (r, g, b) == (0, 0, 255): blue += 1
    elif (r, g, b) == (0, 255, 0): green += 1
print(red, blue, green)'
}
# until KIND MIN: screenshots until more than MIN pixels are of KIND, at most 30 s.
until_count() {
  for _ in $(seq 150); do
    read -r red blue green < <(count) || fail "screenshot"
    case $1 in red) n=$red ;; blue) n=$blue ;; green) n=$green ;; esac
    [ "$n" -gt "$2" ] && return 0
    sleep 0.2
  done
  return 1
}
screen=$(xwininfo -root | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w "x" h}')
sw=${screen%x*}
sh=${screen#*x}

# In a window: the movie covers the 640 × 480 client area, then the game goes on.
"$tpx" --step 16 . > window.log 2>&1 &
pid=$!
area=$((640 * 480 / 16))
until_count red $((area * 9 / 10)) || fail "no movie picture over the game area ($red red blocks)"
[ "$red" -le "$area" ] || fail "the windowed movie is larger than the client area ($red)"
until_count green $((area * 9 / 10)) || fail "the script did not go on after the movie ($green green blocks)"
"$tpx" --kill >> kill.log 2>&1
wait "$pid"
status=$?
pid=
[ "$status" -eq 0 ] || fail "windowed run exited with $status: $(cat window.log)"

# In full screen (the menu command at tick 5): the movie fills the screen with its proportions.
printf '5 command 40008\n' > input.txt
"$tpx" --step 16 --input input.txt . > full.log 2>&1 &
pid=$!
picture=$(( sw * 3 < sh * 4 ? sw * (sw * 3 / 4) : (sh * 4 / 3) * sh ))
until_count red $((picture / 16 * 9 / 10)) || fail "the full-screen movie is not scaled up ($red red blocks, screen $screen)"
until_count green $((area * 2)) || fail "the script did not go on after the full-screen movie ($green green blocks)"
"$tpx" --kill >> kill.log 2>&1
wait "$pid"
status=$?
pid=
[ "$status" -eq 0 ] || fail "full-screen run exited with $status: $(cat full.log)"
echo "PASS"
