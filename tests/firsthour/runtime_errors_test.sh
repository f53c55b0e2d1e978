#!/usr/bin/env bash
# A game author's fatal errors, each on standard error in plain English beside the engine's own
# Japanese box: which file the request found, what that file really is and what to do — a PNG
# given as a picture, a mask or parts, a file that is no WAVE, a WAVE without its format, a text
# too long for one print, a page past its glyphs, a mask of another size.
set -u
art=$(cd "$(dirname "$0")/../../docs/tutorial/art" && pwd)
. "$(dirname "$0")/lib.sh" "$1" "$2" || { echo "FAIL: cannot set up"; exit 1; }
png=$'\x89PNG\r\n\x1a\n'

# case NAME BODY: a game whose main runs BODY; its resources are made by the caller.
case_game() {
  mkdir -p "$1/bg"
  printf 'title "E";\nfunction main() {\n  %s\n  ThreadExit(false);\n}\n' "$2" > "$1/game.tps"
  "$tool" script compile "$1/game.tps" -o "$1/game.bch" || fail "compile $1"
}
# expect NAME PATTERN: the run ends with exit 1 and an error line on standard error matching
# PATTERN (grep -E), and the Japanese box is still the engine's.
expect() {
  "$tpx" --headless --step 16 --ticks 20 "$1" > "$1.out" 2> "$1.err"
  [ $? -eq 1 ] || fail "$1: not a fatal end: $(cat "$1.out" "$1.err")"
  grep -q '^\[error\] ' "$1.out" || fail "$1: no error box: $(cat "$1.out")"
  grep -Eq "$2" "$1.err" || fail "$1: the line does not explain: $(cat "$1.err")"
}

case_game picture 'GraphLoad(0, "bg/room");'
printf '%s rest of a picture' "$png" > picture/bg/room
expect picture "^tpx: warning: 'bg/room' \(the file $work/picture/bg/room\) is a PNG picture, not visual data: convert it with \`tpxtool image encode IN.png OUT --kind rgb"

case_game archived 'GraphLoad(0, "bg/room");'
mkdir -p src && printf '%s' "$png" > src/room && "$tool" pack create archived/bg.bin src > /dev/null || fail "pack"
expect archived "'bg/room' \(entry 'room' of $work/archived/bg.bin\) is a PNG picture"

case_game kind 'PartsLoad(0, "bg/eyes");'
"$tool" image encode "$art/aoi.png" kind/bg/eyes --kind rgba || fail "encode"
expect kind "is visual data of kind rgba, which PartsLoad cannot take: encode it with \`tpxtool image encode IN.png OUT --kind parts\`"

case_game mask 'Dissolve(100, "bg/wipe", false, 0, 0, 0, 0);'
python3 -c "
import struct
open('mask/bg/wipe','wb').write(b'TPXG\\0\\0'+struct.pack('<Hhhhhhhh',3,16,16,0,0,0,0,1)+bytes(32 - 22)+bytes(256))" || fail "mask"
expect mask "is a mask of [0-9]+x[0-9]+ pixels, but a mask must be the game's size, 640x480"

case_game sound 'SoundLoad(0, "bg/click");'
printf 'OggS and the rest' > sound/bg/click
expect sound "^tpx: warning: 'bg/click' \(the file $work/sound/bg/click\) is an Ogg stream, not a RIFF/WAVE sound: SoundLoad plays WAVE files .*AudioLoad"

case_game format 'SoundLoad(0, "bg/click");'
printf 'RIFF\x0c\x00\x00\x00WAVEdata\x00\x00\x00\x00' > format/bg/click
expect format "'bg/click' \(the file .*\) is a RIFF/WAVE file without a format chunk before its first data chunk"

case_game long 'var t = "0123456789"; var i = 0; while (i < 6) { t = t + t; i += 1; } TextBuff(2, 100, 100); TextPrint(2, t);'
expect long "TextPrint gave styler 2 a text of 640 bytes; a print holds at most 511 .*\"0123456789012"

case_game page 'TextBuff(1, 100, 100); var i = 0; while (i < 20) { TextPrint(1, "abcdefghi"); i += 1; }'
expect page "styler 1 would draw a 129th glyph on one page; a page holds 128: call TextClear .*\(printing \"abcdefghi\"\)"
echo PASS
