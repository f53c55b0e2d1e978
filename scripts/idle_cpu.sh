#!/usr/bin/env bash
# The engine's own CPU time while it plays in a window under Xvfb: the demo (a star turning,
# the rest still) and a still scene (bench/idle/still.tps: one picture, nothing moving), each
# for SECONDS (default 20) of wall time, RUNS times (default 1); then the same "with sound":
# SDL's dummy audio device open and pulling mixed sound (SDL_AUDIODRIVER=dummy), the demo with
# its music and effects, the still scene with its music looping (bench/idle/still_music.tps).
# Then the peer (bench/idle/idle_peer.cpp, when Qt is there to build it): a plain Qt window
# doing the demo scene's visual work (a star turning over a picture, repainted every frame),
# and the same window only repainting the star's square: the floor under the demo's figure.
# Prints user+sys of the tpx process (from /proc/PID/stat, every thread: the mixer's too) as a
# percentage of one core, and the machine's load.
#   bash scripts/idle_cpu.sh [SECONDS] [RUNS]
#   PERF=1 bash scripts/idle_cpu.sh   also records a perf profile of each run (perf report -i FILE)
#   WARMUP=S                          seconds left out at the start (default 3: start-up and the
#                                     demo's two-second opening movie are not what is measured)
#   TPX=PATH                          another tpx binary to measure (e.g. an older build)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
runs=${2:-1}
build=build/release
if [ ! -x "$build/src/app/tpx" ] || [ ! -x "$build/tools/tpxtool/tpxtool" ] || [ ! -f "$build/demo/game/demo.bch" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release > /dev/null
  cmake --build "$build" -j4 --target tpx tpxtool demo > /dev/null
fi
peer="$build/bench/idle/idle_peer"
[ -x "$peer" ] || cmake --build "$build" -j4 --target idle_peer > /dev/null 2>&1 || true
tpx=$(realpath "${TPX:-$build/src/app/tpx}")
warmup=${WARMUP:-3}
tpxtool=$(find "$build" -name tpxtool -type f -perm -u+x | head -n 1)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The still scene's folder: its script and the demo's background archive.
mkdir -p "$work/still"
"$tpxtool" script compile bench/idle/still.tps -o "$work/still/still.bch"
cp "$build/demo/game/bg.bin" "$work/still/"
mkdir -p "$work/still-music"
"$tpxtool" script compile bench/idle/still_music.tps -o "$work/still-music/still.bch"
cp "$build/demo/game/bg.bin" "$build/demo/game/bgm.bin" "$work/still-music/"

ticks_per_second=$(getconf CLK_TCK)

# One run: the game (or, for a folder "peer" or "peer-repaint", the peer) in a window under its
# own X server for $seconds; prints the percentage. AUDIO (when set) is the SDL audio driver
# the run uses.
measure() {
  local dir=$1 name=$2 run=$3 audio=${4:-}
  local save="$work/save-$name-$run"
  mkdir -p "$save"
  local command="\"$tpx\" --save-dir \"$save\" \"$dir\""
  [ "$dir" = peer ] && command="\"$(realpath "$peer")\""
  [ "$dir" = peer-repaint ] && command="\"$(realpath "$peer")\" --no-drawing"
  local script="$work/run-$name-$run.sh"
  cat > "$script" <<RUN
#!/usr/bin/env bash
${audio:+SDL_AUDIODRIVER=$audio} $command > "$work/log-$name-$run" 2>&1 &
pid=\$!
sleep $warmup
read -r -a before < /proc/\$pid/stat
start=\$(date +%s.%N)
[ -n "\${PERF:-}" ] && perf record -q -g -p \$pid -o "$work/perf-$name-$run.data" -- sleep $seconds 2>/dev/null || sleep $seconds
read -r -a after < /proc/\$pid/stat
end=\$(date +%s.%N)
kill \$pid; wait \$pid 2>/dev/null || true
# Fields 14 and 15 (utime, stime) in clock ticks; the name field has no spaces here.
echo "\$(( after[13] + after[14] - before[13] - before[14] )) \$start \$end"
RUN
  chmod +x "$script"
  local out
  out=$(PERF="${PERF:-}" xvfb-run -a -s "-screen 0 1280x1024x24" "$script")
  read -r used start end <<< "$out"
  python3 -c "import sys; u,s,e,t=map(float,sys.argv[1:]); print('%.2f' % (100.0*u/t/(e-s)))" "$used" "$start" "$end" "$ticks_per_second"
  if [ -n "${PERF:-}" ] && [ -f "$work/perf-$name-$run.data" ]; then
    cp "$work/perf-$name-$run.data" "/tmp/idle-perf-$name-$run.data"
    echo "  perf profile: /tmp/idle-perf-$name-$run.data" >&2
  fi
}

# name, folder, audio driver (empty: none opened), goal
rows=(
  "demo|$(realpath "$build/demo/game")||"
  "still|$work/still||"
  "demo-with-sound|$(realpath "$build/demo/game")|dummy|3"
  "still-with-music|$work/still-music|dummy|1"
)
[ -x "$peer" ] && rows+=("peer|peer||" "peer-repaint|peer-repaint||")
for row in "${rows[@]}"; do
  IFS='|' read -r name dir audio goal <<< "$row"
  figures=()
  for ((r = 1; r <= runs; ++r)); do figures+=("$(measure "$dir" "$name" "$r" "$audio")"); done
  median=$(printf '%s\n' "${figures[@]}" | sort -g | awk '{a[NR]=$1} END {if (NR % 2) print a[(NR+1)/2]; else printf "%.2f\n", (a[NR/2]+a[NR/2+1])/2}')
  verdict=""
  [ -n "$goal" ] && verdict=$(python3 -c "import sys; print('(goal <= %s %%: %s)' % (sys.argv[2], 'met' if float(sys.argv[1]) <= float(sys.argv[2]) else 'NOT MET'))" "$median" "$goal")
  printf '%-16s %ss: %s %% of one core (runs: %s) %s\n' "$name" "$seconds" "$median" "${figures[*]}" "$verdict"
done
echo "load: $(uptime)"
