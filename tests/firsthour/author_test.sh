#!/usr/bin/env bash
# A game author's first hour with the diagnostics: the compiler's warnings and errors with
# their positions, the line table written beside the image (the image the same without it),
# the source line of a fatal error, of Debmess and of a thread's yields, the source lines in
# the disassembly, and `tpxtool game check` on the demo, on the demo with a picture taken out
# and on a folder with a PNG given as a picture, parts given as a picture and odd archives.
set -u
. "$(dirname "$0")/lib.sh" "$1" "$2" || { echo "FAIL: cannot set up"; exit 1; }
demo=$bin/demo/game
source=$(cd "$(dirname "$0")/../.." && pwd)

# ---- the compiler's warnings, and the caption that is an error ----
cat > warn.tps <<'TPS'
function main() {
  TextPrint(0, "one\ntwo");
  GraphLoad(0, "bg/room.png");
  ThreadExit(0);
}
TPS
"$tool" script compile warn.tps -o warn.bch 2> err.log || fail "warnings stopped the compile: $(cat err.log)"
grep -q '^tpxtool script compile: warn.tps:2:16: warning: the text given to TextPrint holds a control character (\\n, 0x0A), which draws as a box; the line break of a message is ~$' err.log ||
  fail "control character: $(cat err.log)"
grep -q '^tpxtool script compile: warn.tps:3:16: warning: GraphLoad "bg/room.png": a .png file is not visual data' err.log ||
  fail "png request: $(cat err.log)"
[ -s warn.bch ] && [ -s warn.bch.lines ] || fail "no image or line table after warnings"
printf 'function main() {\n  SaveName("a caption of thirty bytes!!", "c");\n}\n' > caption.tps
"$tool" script compile caption.tps -o caption.bch 2> err.log && fail "a constant caption over 24 bytes compiled"
grep -qx 'tpxtool script compile: caption.tps:2:12: the save caption "a caption of thirty bytes!!" is 27 bytes; a save file keeps 24, the save list cuts it there (also inside a character)' err.log ||
  fail "caption: $(cat err.log)"
[ -e caption.bch ] && fail "an image was written for an error"

# ---- the line table: beside the image or where asked, the image the same ----
mkdir -p png/bg
cat > png/game.tps <<'TPS'
title "PNG";
function loadRoom() {
  Debmess("loading", 1);
  GraphLoad(0, "bg/room");
}
function main() {
  ThreadNext();
  loadRoom();
  ThreadExit(0);
}
TPS
cp "$demo/icon.png" png/bg/room
"$tool" script compile png/game.tps -o png/game.bch || fail "compile"
"$tool" script compile png/game.tps -o other.bch --lines other.lines || fail "compile --lines"
cmp -s png/game.bch other.bch || fail "the image differs with --lines"
[ -e other.bch.lines ] && fail "--lines also wrote the default name"
cmp -s png/game.bch.lines other.lines || fail "the tables differ"
head -1 other.lines | grep -qx 'tpx-lines 1' || fail "not a line table: $(head -3 other.lines)"

# ---- positions at run time: the fatal error, Debmess, the yields ----
"$tpx" --headless --step 10 --log-level debug png > out.log 2> err.log
status=$?
[ "$status" -eq 1 ] || fail "a PNG as a picture: status $status: $(cat err.log)"
grep -qx '\[error\] ビジュアルデータ以外(bg/room)を読み込みました' out.log || fail "the error box: $(cat out.log)"
grep -qx 'tpx: fatal error at png/game.tps:4 in loadRoom' err.log || fail "the fatal error's line: $(cat err.log)"
grep -qx 'tpx: info: Debmess at png/game.tps:3 in loadRoom' err.log || fail "the Debmess line: $(cat err.log)"
grep -Eqx 'tpx: debug: thread 0 yields at offset [0-9]+, at png/game.tps:7 in main' err.log || fail "the yield trace: $(cat err.log)"
# Without the table nothing is added; a table of another build is not used.
mv png/game.bch.lines lines.keep
"$tpx" --headless --log-level debug png > out.log 2> err.log
grep -q 'png/game.tps' err.log && fail "a position without a line table: $(cat err.log)"
cp warn.bch.lines png/game.bch.lines
"$tpx" --headless --log-level info png > out.log 2> err.log
grep -q 'fatal error at' err.log && fail "a foreign line table was used: $(cat err.log)"
grep -q 'tpx: info: the line table .*game.bch.lines is not used: made for another build of the script image' err.log ||
  fail "the foreign table: $(cat err.log)"
mv lines.keep png/game.bch.lines

# A print over a page fails while the frame is drawn, after the call: the line of the
# TextPrint the thread waits on.
mkdir long
cat > long/game.tps <<TPS
function say(text) {
  TextPrint(0, text);
}
function main() {
  TextBuff(0, 640, 480);
  TextSpeed(0, 10);
  say("$(printf 'x%.0s' $(seq 130))");
  ThreadExit(0);
}
TPS
"$tool" script compile long/game.tps -o long/game.bch || fail "compile long"
"$tpx" --headless --step 100 --ticks 50 long > out.log 2> err.log
[ $? -eq 1 ] || fail "a print over a page: not status 1: $(cat out.log err.log)"
grep -qx 'tpx: fatal error at long/game.tps:2 in say' err.log || fail "the print's line: $(cat out.log err.log)"

# A fault of the interpreter itself names its offset in the message; no other thread's line
# (here a thread waiting for its text) is given for it.
mkdir deep
cat > deep/game.tps <<'TPS'
function talk() { TextBuff(1, 200, 100); TextSpeed(1, 1000); TextPrint(1, "abc"); }
function f(n) { f(n + 1); }
function main() { ThreadStart(1, &talk); ThreadNext(); ThreadNext(); f(0); }
TPS
"$tool" script compile deep/game.tps -o deep/game.bch || fail "compile deep"
"$tpx" --headless --step 16 --ticks 20 deep > out.log 2> err.log
[ $? -eq 1 ] || fail "deep recursion: not status 1: $(cat out.log err.log)"
grep -q 'スタックを使いきりました' out.log || fail "deep recursion: $(cat out.log)"
grep -q 'fatal error at' err.log && fail "another thread's line for an interpreter fault: $(cat err.log)"

# ---- the disassembly shows the source lines ----
"$tool" script disasm png/game.bch > listing.tas || fail "disasm"
grep -qx '    ; png/game.tps:4: GraphLoad(0, "bg/room");' listing.tas || fail "no source line: $(cat listing.tas)"
"$tool" script asm listing.tas -o again.bch || fail "asm of the listing"
cmp -s again.bch png/game.bch || fail "the listing with source lines does not assemble to the same image"

# ---- game check: the demo passes ----
"$tool" game check "$demo" > check.log 2>&1 || fail "the demo does not pass game check: $(cat check.log)"
grep -Eq '^.*: [0-9]+ resource requests checked, .* 0 errors' check.log || fail "the demo's summary: $(cat check.log)"

# ---- game check: the demo with one picture taken out of its archive ----
cp -r "$demo" nohero
"$tool" pack extract nohero/cg.bin cg > /dev/null || fail "extract"
rm cg/hero
"$tool" pack create nohero/cg.bin cg --compress > /dev/null || fail "pack"
"$tool" game check nohero > check.log 2>&1
status=$?
[ "$status" -eq 1 ] || fail "a missing picture: status $status: $(cat check.log)"
line=$(grep -n 'GraphLoad(G_HERO, "cg/hero");' "$source/demo/game.tps" | cut -d: -f1)
grep -Eq "demo/game\.tps:$line: error: missing picture 'cg/hero' \(GraphLoad\): no file nohero/cg/hero, no entry 'hero' in cg\.bin$" check.log ||
  fail "the missing picture's line ($line): $(cat check.log)"

# ---- game check: kinds, a PNG, odd archives, a refused image ----
mkdir -p kinds/fx
"$tool" image encode "$demo/icon.png" kinds/fx/parts --kind parts --frames 1 > /dev/null || fail "encode parts"
cp "$demo/icon.png" kinds/fx/photo
# An archive another tool wrote, with two names equal but for case (pack create refuses that).
python3 - kinds/art.bin <<'PY' || fail "art.bin"
import struct, sys
names = b"DUP\0dup\0"
table = struct.pack("<3I", 0, 8 + 24 + len(names), 1) + struct.pack("<3I", 4, 8 + 24 + len(names) + 1, 1)
open(sys.argv[1], "wb").write(struct.pack("<2I", 2, len(names)) + table + names + b"ab")
PY
cat > kinds/game.tps <<'TPS'
function main() {
  GraphLoad(0, "fx/parts");
  GraphLoad(1, "fx/photo");
  SoundLoad(0, "fx/photo");
  AudioLoad(0, "bgm/none");
  GraphLoad(2, "fx/pa" + IntToText(1, 1));
  GraphLoad(3, "fx/none" + IntToText(1, 1));
  MoviePlay("none.wmv", 1, 0);
  ThreadExit(0);
}
TPS
"$tool" script compile kinds/game.tps -o kinds/game.bch 2> /dev/null || fail "compile kinds"
mkdir kinds/art2 && printf 'c' > kinds/art2/x && "$tool" pack create kinds/hidden.bin kinds/art2 > /dev/null && rm -r kinds/art2
mkdir -p kinds/hidden && printf 'loose' > kinds/hidden/x
"$tool" game check kinds > check.log 2>&1
[ $? -eq 1 ] || fail "kinds: not status 1: $(cat check.log)"
grep -q "^kinds/game.tps:2: error: picture 'fx/parts' (GraphLoad): parts data, not a picture: GraphLoad would end the game$" check.log ||
  fail "parts as a picture: $(cat check.log)"
grep -q "^kinds/game.tps:3: error: picture 'fx/photo' (GraphLoad): a PNG file, not visual data: convert it with \`tpxtool image encode\`$" check.log ||
  fail "a PNG as a picture: $(cat check.log)"
grep -q "^kinds/game.tps:4: error: sound 'fx/photo' (SoundLoad): not RIFF/WAVE data" check.log || fail "sound: $(cat check.log)"
grep -q "^kinds/game.tps:5: warning: missing stream 'bgm/none' (AudioLoad): no file kinds/bgm/none, no archive bgm.bin" check.log ||
  fail "stream: $(cat check.log)"
grep -q "^kinds/game.tps:7: error: missing picture 'fx/none…' (GraphLoad): no file of kinds/fx and no entry of fx.bin begins with 'none'" check.log ||
  fail "a built name: $(cat check.log)"
grep -q "^kinds/game.tps:8: warning: missing movie 'none.wmv' (MoviePlay): no file kinds/none.wmv; the engine skips it$" check.log ||
  fail "a movie: $(cat check.log)"
grep -q "^kinds/game.tps:6:" check.log && fail "a built name that can be there: $(cat check.log)"
grep -Eq "^art.bin: warning: entries '(dup|DUP)' and '(dup|DUP)' have the same name" check.log || fail "duplicates: $(cat check.log)"
grep -q "^hidden.bin: warning: entry 'x' is hidden by the loose file hidden/x" check.log || fail "hidden: $(cat check.log)"
printf 'function main() { Rand(); }\n' > bad.tps && "$tool" script compile bad.tps -o kinds/game.bch || fail "compile bad"
python3 - kinds/game.bch <<'PY' || fail "patch"
import sys
p = sys.argv[1]; b = bytearray(open(p, "rb").read())
i = b.rindex(b"Rand\0"); b[i - 2] = 3  # the import's argument count
open(p, "wb").write(b)
PY
"$tool" game check kinds > check.log 2>&1
[ $? -eq 1 ] || fail "a refused image: not status 1"
grep -q "^game.bch: error: the engine would refuse the script image: it imports 'Rand' with 3 arguments; it takes 0$" check.log ||
  fail "a refused image: $(cat check.log)"
mkdir fifo && mkfifo fifo/game.bch
timeout 20 "$tool" game check fifo > check.log 2>&1
[ $? -eq 1 ] || fail "a FIFO as the image: $(cat check.log)"
grep -q '^game.bch: error: the script image cannot be opened as a file$' check.log || fail "a FIFO: $(cat check.log)"
"$tool" game check > /dev/null 2> err.log; [ $? -eq 2 ] || fail "game check without a folder"
"$tool" game --help | grep -q '^usage: tpxtool game check GAME_DIR' || fail "game --help"
echo PASS
