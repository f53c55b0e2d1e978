#!/usr/bin/env bash
# Message boxes of windowed runs also go to standard error, one line each, with the path that
# was tried; two script images are named with the one chosen; a script image given instead of
# its folder plays that folder with that image; Qt's own noise stays out of the default log.
# Windowed runs use Qt's offscreen platform (no display needed; a box stays open until the
# test ends the process).
set -u
. "$(dirname "$0")/lib.sh" "$1" "$2" || { echo "FAIL: cannot set up"; exit 1; }
export QT_QPA_PLATFORM=offscreen
work=$(pwd -P)

# A folder without a script image: the error names the folder searched.
mkdir empty
"$tpx" empty > out.log 2> err.log &
pid=$!; pids+=($pid)
wait_for_line err.log "^tpx: error: " || fail "no error line: $(cat err.log)"
grep -qx "tpx: error: スクリプトファイルが見つかりません — no \*.bch file in $work/empty" err.log ||
  fail "the missing script image: $(cat err.log)"
# Killed while its box is open (kill -9): the next start is not blocked by the dead copy.
kill -9 "$pid"; wait "$pid" 2>/dev/null
"$tpx" empty > out.log 2> err.log &
pid=$!; pids+=($pid)
wait_for_line err.log "^tpx: error: " || fail "the start after kill -9: $(cat err.log)"
grep -q "already being played" err.log && fail "a dead copy blocked the next start: $(cat err.log)"
# --kill closes a copy whose error box is open: it ends as a fatal error does (status 1).
"$tpx" --kill empty 2> kill.log || fail "--kill of a copy showing its error box: $(cat kill.log)"
grep -qx "tpx: closed the copy playing $work/empty (pid $pid)" kill.log || fail "--kill said: $(cat kill.log)"
wait "$pid"; status=$?
[ "$status" -eq 1 ] || fail "the copy closed in its error box exited with $status"

# A missing resource: the request, the loose file and the archive searched.
game missing "Missing" 'GraphLoad(1, "bg/nothing");'
mkdir -p missing/bg
"$tool" pack create missing/bg.bin missing/bg || fail "pack"
rmdir missing/bg
"$tpx" missing > out.log 2> err.log &
pid=$!; pids+=($pid)
wait_for_line err.log "^tpx: error: " || fail "no error line for the missing resource: $(cat err.log)"
grep -qx "tpx: error: bg/nothingのオープンに失敗しました — request 'bg/nothing': no file $work/missing/bg/nothing, no entry 'nothing' in $work/missing/bg.bin" err.log ||
  fail "the missing resource: $(cat err.log)"
kill -9 "$pid"; wait "$pid" 2>/dev/null
rm missing/bg.bin
"$tpx" --headless missing > out.log 2> err.log
[ $? -eq 1 ] || fail "headless missing resource: not status 1"
grep -qx "\[error\] bg/nothingのオープンに失敗しました" out.log || fail "headless: $(cat out.log)"
grep -qx "tpx: warning: request 'bg/nothing': no file $work/missing/bg/nothing, no archive $work/missing/bg.bin" err.log ||
  fail "headless detail: $(cat err.log)"

# Two script images: both named, and the one played. Naming one plays that one.
mkdir two
printf 'function main() { Debmess("image", 1); ThreadExit(0); }\n' > two.tps
"$tool" script compile two.tps -o two/a.bch && "$tool" script compile two.tps -o two/b.bch || fail "compile"
printf 'function main() { Debmess("image", 2); ThreadExit(0); }\n' > two.tps
"$tool" script compile two.tps -o two/b.bch || fail "compile"
"$tpx" --headless two > out.log 2> err.log || fail "two images: $(cat err.log)"
grep -qx 'tpx: warning: the game folder holds 2 script images (a.bch, b.bch); playing a.bch' err.log ||
  fail "two images: $(cat err.log)"
grep -qx '\[info\] image\\n1' out.log || fail "two images played: $(cat out.log)"
"$tpx" --headless two/b.bch > out.log 2> err.log || fail "b.bch: $(cat err.log)"
grep -qx '\[info\] image\\n2' out.log || fail "tpx two/b.bch played: $(cat out.log)"
[ -s err.log ] && fail "tpx two/b.bch warned: $(cat err.log)"

# An information box of a windowed run (Debmess) on standard error, and at --log-level info
# also its log line; the question box of the exit dialog.
game boxes "Boxes" 'Debmess("label", 42); ExitDialog();'
"$tpx" --log-level info boxes > out.log 2> err.log &
pid=$!; pids+=($pid)
wait_for_line err.log '^tpx: info: label\\n42$' || fail "the Debmess box: $(cat err.log)"
grep -qx 'tpx: info: Debmess: label\\n42' err.log || fail "the Debmess log line: $(cat err.log)"
kill -9 "$pid"; wait "$pid" 2>/dev/null

# Qt's noise (its runtime folder warning) is not shown at the default level, only at info.
# (SDL's dummy sound device: a machine without a sound card would rightly say so once.)
game quiet "Quiet"
env -u XDG_RUNTIME_DIR SDL_AUDIODRIVER=dummy "$tpx" --ticks 3 quiet > out.log 2> err.log || fail "quiet run: $(cat err.log)"
[ -s err.log ] && fail "the default level shows: $(cat err.log)"
env -u XDG_RUNTIME_DIR "$tpx" --log-level info --ticks 3 quiet > out.log 2> err.log || fail "info run: $(cat err.log)"
grep -q '^tpx: info: Qt: .*XDG_RUNTIME_DIR' err.log || fail "--log-level info does not show Qt's messages: $(cat err.log)"
"$tpx" --log-level loud quiet 2> err.log; [ $? -eq 2 ] || fail "--log-level loud is not a bad command line"
echo PASS
