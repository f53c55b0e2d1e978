#!/usr/bin/env bash
# tpx on the player's desktop, on an X server of its own (run under tests/xvfb_run.sh):
#   started without a game it opens the game library (a picture of the screen is kept in the
#   work folder) and a stop signal closes it; --headless without a game still ends with the
#   error and opens nothing; a windowed game joins the library; the Print key (a replayed
#   `keydown print`) writes the frame as PNG into $XDG_PICTURES_DIR/TPX, equal to the --shot of
#   the same tick, and the window's title says so; the File menu's command does the same; the
#   quit question is English with LANG=en_US.UTF-8 and Japanese with LANG=ja_JP.UTF-8.
# With the XTEST helper: a folder named without a script image shows the error box (Enter
# closes it), then the library; the real Print key in a game's window takes a screenshot.
# Usage: desktop_run_test.sh BINARY_DIR WORK_DIR XFAKE
set -u
bin=$1
work=$2
xfake=$3
tpx=$bin/src/app/tpx
tool=$bin/tools/tpxtool/tpxtool
rm -rf "$work" && mkdir -p "$work/config" "$work/pictures" && cd "$work" || exit 1
work=$(pwd -P)
export XDG_CONFIG_HOME=$work/config XDG_PICTURES_DIR=$work/pictures
XDG_RUNTIME_DIR=$(mktemp -d /tmp/tpx-desktop.XXXXXX) || exit 1
export XDG_RUNTIME_DIR
pid=
fail() { echo "FAIL: $*"; [ -n "$pid" ] && kill -9 "$pid" 2> /dev/null; rm -rf "$XDG_RUNTIME_DIR"; exit 1; }
windows() { xwininfo -root -tree 2> /dev/null; }
wait_window() {  # wait_window PATTERN: until a window's name matches (grep -E), at most 30 s
  for _ in $(seq 300); do windows | grep -Eq "$1" && return 0; sleep 0.1; done
  return 1
}
wait_gone() {  # wait_gone PID: until it ended, at most 30 s; its status in $gone
  for _ in $(seq 300); do
    if ! kill -0 "$1" 2> /dev/null; then wait "$1"; gone=$?; return 0; fi
    sleep 0.1
  done
  return 1
}

mkdir empty game
cat > game/game.tps <<'TPS'
title "Desktop Run";
function main() {
  ColorSet(1, 255, 128, 0, 255);
  PrimSetTile(1, 1, 100, 100, 200, 150);
  PrimGroupIn(1, 0);
  while (true) { ThreadNext(); }
}
TPS
"$tool" script compile game/game.tps -o game/game.bch || fail "compile"

# --headless without a game: the error, status 1, no library, no list written.
(cd empty && "$tpx" --headless) > headless.log 2> headless.err
[ $? -eq 1 ] || fail "--headless without a game did not end with status 1"
grep -qx '\[error\] スクリプトファイルが見つかりません' headless.log || fail "--headless said: $(cat headless.log)"
[ -e config/tpx/library.txt ] && fail "a headless run wrote the game list"

# No game in a window: the library opens; SIGTERM closes it normally.
(cd empty && exec "$tpx") > library.log 2>&1 &
pid=$!
wait_window '"TPX — Game Library"' || fail "no library window: $(windows | head -20); $(cat library.log)"
sleep 0.5
ffmpeg -loglevel error -y -f x11grab -i "$DISPLAY" -frames:v 1 library_screen.png || fail "no picture of the screen"
kill -TERM "$pid"
wait_gone "$pid" || fail "the library did not end on SIGTERM"
[ "$gone" -eq 0 ] || fail "the library ended with $gone"
pid=

# A folder without a script image: the error box naming it, Enter, then the library.
"$tpx" empty > folder.log 2>&1 &
pid=$!
for _ in $(seq 300); do grep -q '^tpx: error: ' folder.log && break; sleep 0.1; done
grep -qx "tpx: error: スクリプトファイルが見つかりません — no \*.bch file in $work/empty" folder.log ||
  fail "the box for a folder without a game: $(cat folder.log)"
for _ in $(seq 50); do
  "$xfake" keys return
  windows | grep -q '"TPX — Game Library"' && break
  sleep 0.3
done
wait_window '"TPX — Game Library"' || fail "no library after the error box: $(windows | head); $(cat folder.log)"
kill -TERM "$pid"
wait_gone "$pid" || fail "the library after the box did not end on SIGTERM"
pid=

# The real Print key in the game's window.
"$tpx" --step 16 game > key.log 2>&1 &
pid=$!
wait_window '"Desktop Run"' || fail "no game window: $(cat key.log)"
for _ in $(seq 50); do
  "$xfake" keys 0xff61
  windows | grep -q 'Desktop Run [-0-9]* [.0-9]*\.png' && break
  sleep 0.3
done
wait_window 'Desktop Run [-0-9]+ [.0-9]+\.png' || fail "the Print key wrote no screenshot: $(cat key.log)"
kill -TERM "$pid"
wait_gone "$pid" || fail "the game did not end on SIGTERM"
pid=
rm -rf pictures/TPX

# A windowed game with the Print key at tick 20 and the menu's command at tick 30: both
# screenshots equal the --shot of their tick; the title says so; the game joins the list.
printf '20 keydown print\n21 keyup print\n30 command 40100\n' > input.txt
LANG=en_US.UTF-8 "$tpx" --step 16 --ticks 400 --input input.txt --shot 20:shot20.png --shot 30:shot30.png game \
  > game.log 2>&1 &
pid=$!
wait_window '"Screenshot saved: .*TPX/Desktop Run [-0-9]+ [.0-9]+(-2)?\.png"' ||
  fail "the title did not say the screenshot was saved: $(windows | grep -i -E 'desktop|shot'); $(cat game.log)"
wait_gone "$pid" || fail "the game did not end after its ticks"
[ "$gone" -eq 0 ] || fail "the game ended with $gone: $(cat game.log)"
pid=
mapfile -t shots < <(ls pictures/TPX/*.png 2> /dev/null | sort)
[ "${#shots[@]}" -eq 2 ] || fail "expected two screenshots: ${shots[*]}"
# Sorted by name: the first taken has no number; within one second the second gets "-2".
first=${shots[0]} second=${shots[1]}
[[ "$first" == *-2.png ]] && { first=${shots[1]}; second=${shots[0]}; }
cmp -s "$first" shot20.png || fail "the Print key's screenshot differs from --shot 20"
cmp -s "$second" shot30.png || fail "the menu command's screenshot differs from --shot 30"
cmp -s shot20.png shot30.png || true
grep -q "^$work/game	Desktop Run	[1-9][0-9]*\$" config/tpx/library.txt || fail "the game is not in the list: $(cat config/tpx/library.txt)"

# The quit question in the locale's language (File > Exit at tick 5; the box stays open until
# the process is ended), as a player of each language sees it.
printf '5 command 40001\n' > quit.txt
for case in "en_US.UTF-8|Do you want to quit?" "ja_JP.UTF-8|終了してもよろしいですか？"; do
  LANG=${case%%|*} "$tpx" --step 16 --input quit.txt game > quit.log 2>&1 &
  pid=$!
  for _ in $(seq 300); do grep -q '^tpx: question: ' quit.log && break; sleep 0.1; done
  grep -qx "tpx: question: ${case#*|}" quit.log || fail "LANG=${case%%|*}: the quit question: $(cat quit.log)"
  kill -9 "$pid"; wait "$pid" 2> /dev/null
  pid=
done

# Headless, the same key: the screenshot of tick 5 is the --shot of tick 5.
rm -rf pictures/TPX
printf '5 keydown print\n6 keyup print\n' > print.txt
"$tpx" --headless --step 16 --ticks 8 --input print.txt --shot 5:shot5.png game > print.log 2>&1 || fail "headless: $(cat print.log)"
cmp -s pictures/TPX/*.png shot5.png || fail "the headless screenshot differs from --shot 5: $(ls pictures/TPX)"
rm -rf "$XDG_RUNTIME_DIR"
echo PASS
