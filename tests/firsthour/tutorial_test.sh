#!/usr/bin/env bash
# The tutorial as a new author follows it: every step's game compiled from docs/tutorial and
# played headless with the files its text makes, checked by what the player would see and hear
# and by the save it writes; every code excerpt of docs/tutorial.md stands in a step's file.
set -u
src=$(cd "$(dirname "$0")/../.." && pwd)/docs
. "$(dirname "$0")/lib.sh" "$1" "$2" || { echo "FAIL: cannot set up"; exit 1; }
tut=$src/tutorial
command -v ffmpeg > /dev/null || fail "ffmpeg is not installed"

python3 - "$src/tutorial.md" "$tut" <<'PY' || fail "an excerpt of tutorial.md is in no step file"
import glob, re, sys
md = open(sys.argv[1], encoding="utf-8").read()
steps = "".join(open(f, encoding="utf-8").read() for f in sorted(glob.glob(sys.argv[2] + "/step*.tps")))
missing = [b for b in re.findall(r"```\n(.*?)```", md, re.S) if b not in steps]
for b in missing: print(b)
sys.exit(1 if missing else 0)
PY

# The files, made with the commands the tutorial gives.
mkdir -p mygame/bg mygame/cg mygame/se mygame/bgm mygame/voice
"$tool" image encode "$tut/art/room.png" mygame/bg/room --kind rgb || fail "encode room"
"$tool" image encode "$tut/art/aoi.png" mygame/cg/aoi --kind rgba || fail "encode aoi"
ff() { ffmpeg -nostdin -loglevel error -y "$@" || fail "ffmpeg $*"; }
ff -f lavfi -i "sine=frequency=220:duration=6" -c:a libvorbis -f ogg mygame/bgm/theme
ff -f lavfi -i "sine=frequency=1200:duration=0.08" -c:a pcm_s16le -f wav mygame/se/click
ff -f lavfi -i "sine=frequency=500:duration=1.5" -c:a libvorbis -f ogg mygame/voice/aoi001
cp mygame/voice/aoi001 mygame/voice/aoi_sample

# play STEP NAME TICKS [tpx options...]: compiles the step into mygame and plays it headless
# with its own saves; the run's files are NAME.*.
play() {
  local step=$1 name=$2 ticks=$3
  shift 3
  "$tool" script compile "$tut/step$step.tps" -o mygame/game.bch 2> "$name.compile" || fail "step $step does not compile: $(cat "$name.compile")"
  rm -rf "saves.$name"
  "$tpx" --headless --step 16 --ticks "$ticks" --save-dir "saves.$name" "$@" mygame > "$name.out" 2> "$name.err" ||
    fail "step $step ($name) does not play: $(cat "$name.err")"
}
# A press lasting a tick, as a player's click does (a click inside one tick would be queued but
# would not finish a message being printed).
press() { echo "$1 ldown $2 $3"; echo "$(($1 + 1)) lup $2 $3"; }

play 01 s1 10 --shot 5:s1.png
play 02 s2 150 --shot 140:s2.png
{ press 30 320 400; press 45 320 400; } > s3.in
play 03 s3 200 --input s3.in --shot 25:s3a.png --shot 100:s3b.png
# The choice: the pointer over one answer, then a click on it; once each way.
for answer in 0 1; do
  y=$((142 + 60 * answer))
  { press 30 320 400; press 45 320 400; echo "140 move 320 $y"; press 150 320 $y; } > s4_$answer.in
  play 04 s4_$answer 250 --input s4_$answer.in --shot 145:s4_$answer.hover.png --shot 240:s4_$answer.png
done
play 05 s5quiet 120 --audio-out s5quiet.wav
{ press 30 320 400; press 60 320 400; } > s5.in
play 05 s5 120 --input s5.in --audio-out s5.wav
{ press 30 320 400; press 45 320 400; } > s6.in
play 06 s6 140 --input s6.in --audio-out s6.wav --shot 130:s6.png
{ press 30 320 400; press 45 320 400; press 110 320 400; press 125 320 400; echo "180 move 320 200";
  press 190 320 200; press 220 320 400; press 235 320 400; } > s7.in
play 07 s7 300 --input s7.in --answer slot:1 --shot 100:s7.png

python3 - "$tut/art" <<'PY' || fail "what the steps showed or played"
import struct, sys, wave, zlib

def png(path):
    data = open(path, "rb").read()
    at, idat = 8, b""
    while at < len(data):
        n, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + n]
        if kind == b"IHDR": w, h, depth, colour = struct.unpack(">IIBB", body[:10])
        if kind == b"IDAT": idat += body
        at += 12 + n
    assert depth == 8 and colour in (2, 6), path
    bpp = 3 if colour == 2 else 4
    raw, stride, rows, prev = zlib.decompress(idat), w * bpp, [], bytearray(w * bpp)
    for y in range(h):
        f, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b, c = prev[i], prev[i - bpp] if i >= bpp else 0
            if f == 1: line[i] = (line[i] + a) & 255
            elif f == 2: line[i] = (line[i] + b) & 255
            elif f == 3: line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line)); prev = line
    return lambda x, y: tuple(rows[y][x * bpp:x * bpp + 3])

def region(pixel, x0, y0, x1, y1):
    return [pixel(x, y) for y in range(y0, y1) for x in range(x0, x1)]

def level(path, t0, t1):
    w = wave.open(path)
    rate, channels = w.getframerate(), w.getnchannels()
    w.setpos(min(int(t0 * rate), w.getnframes()))
    frames = w.readframes(int((t1 - t0) * rate))
    samples = struct.unpack("<%dh" % (len(frames) // 2), frames)
    return (sum(s * s for s in samples) / max(1, len(samples))) ** 0.5

def check(ok, what):
    if not ok:
        print("FAIL: " + what)
        sys.exit(1)

room = png(sys.argv[1] + "/room.png")
s1 = png("s1.png")
check(all(s1(x, y) == room(x, y) for x, y in [(0, 0), (100, 100), (320, 240), (639, 479)]), "step 1 shows the room")
s2 = png("s2.png")
check(region(s2, 0, 0, 640, 340) == region(room, 0, 0, 640, 340), "step 2 keeps the room above the window")
check(sum(p == (255, 255, 255) for p in region(s2, 30, 362, 610, 462)) > 200, "step 2 prints white text in the window")
s3a, s3b = png("s3a.png"), png("s3b.png")
check(region(s3a, 30, 362, 610, 462) != region(s3b, 30, 362, 610, 462), "step 3 goes on after the clicks")
results = []
for answer in (0, 1):
    hover = png("s4_%d.hover.png" % answer)
    lit, dim = (460, 142 + 60 * answer), (460, 142 + 60 * (1 - answer))
    blue = lambda c: max(abs(c[0] - 40), abs(c[1] - 40), abs(c[2] - 120)) <= 2
    check(blue(hover(*lit)) and not blue(hover(*dim)), "step 4 lights the answer under the pointer")
    results.append(region(png("s4_%d.png" % answer), 30, 362, 610, 462))
check(results[0] != results[1], "step 4 answers each choice differently")
check(level("s5quiet.wav", 0.5, 1.5) > 500, "step 5 plays the music")
click = 61 * 0.016
check(level("s5.wav", click, click + 0.06) > 1.3 * level("s5quiet.wav", click, click + 0.06), "step 5 plays the click")
voice = 47 * 0.016
check(level("s6.wav", voice + 0.1, voice + 1.0) > 1.3 * level("s5quiet.wav", voice + 0.1, voice + 1.0), "step 6 plays the voice")
s6 = png("s6.png")
check(s6(320, 300) == (200, 80, 120), "step 6 shows Aoi")
check(any(r > 200 and g < 200 and b > 150 for r, g, b in region(s6, 30, 362, 90, 386)), "step 6 writes her name in her colour")
PY
[ -f saves.s7/save001.bin ] || fail "step 7 wrote no save into slot 1: $(ls saves.s7)"
head -c 9 saves.s7/save001.bin | grep -qx 'Chapter 1' || fail "the save's caption is not SaveName's"

# Step 8: the files packed into archives, the loose ones gone; the same frame.
cp s7.png loose.png
for d in bg cg se bgm voice; do
  "$tool" pack create mygame/$d.bin mygame/$d > /dev/null && rm -r mygame/$d || fail "pack $d"
done
play 07 s8 300 --input s7.in --answer slot:1 --shot 100:s8.png
cmp -s loose.png s8.png || fail "step 8: the packed game does not look as the loose one"
echo PASS
