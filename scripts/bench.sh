#!/usr/bin/env bash
# Builds optimised (build/release) and runs every benchmark (never part of the test run), then
# prints one table of all of them: the work, TPX's time, the peer's time (medians of
# interleaved repetitions on the same clock), their ratio (median, and the lowest and highest
# pair) and the goal. Extra arguments go to every benchmark program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTPX_BENCH=ON
cmake --build build/release -j4
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for b in build/release/bench/*/bench_*; do
  [ -x "$b" ] || continue
  runner=()
  # The first frame in a window wants an X display and a sound device: without them, an X
  # server of its own and SDL's dummy device (which mixes like a real one).
  if [ "$(basename "$b")" = bench_first_frame ] && [ -z "${DISPLAY:-}" ]; then
    runner=(bash tests/xvfb_run.sh env "SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}")
  fi
  "${runner[@]}" "$b" --benchmark_out="$out/$(basename "$b").json" --benchmark_out_format=json "$@"
done
python3 - "$out" <<'PY'
import glob, json, os, sys
rows = []
for path in sorted(glob.glob(os.path.join(sys.argv[1], "*.json"))):
    for b in json.load(open(path))["benchmarks"]:
        work = b.get("label") or b["name"]
        if "error_message" in b:
            rows.append((work, "-", "-", "error: " + b["error_message"], "-", ""))
            continue
        ms = lambda v: "%.2f us" % (v * 1e3) if v < 0.1 else "%.3f ms" % v if v < 10 else "%.1f ms" % v
        if "tpx_ms" not in b:
            # Printed too, so that no figure is hidden: but it is no pair.
            scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}.get(b.get("time_unit", "ns"), 1e-6)
            rows.append((work, ms(b["cpu_time"] * scale), "-", "no peer: not a pair", "-", ""))
            continue
        peer = ms(b["peer_ms"]) if "peer_ms" in b else "-"
        ratio = "%.2f (%.2f-%.2f)" % (b["ratio"], b["ratio_lo"], b["ratio_hi"]) if "ratio" in b else "-"
        # A ratio goal, a goal on TPX's own time (goal_ms), or both; met when every one is.
        goal, goal_ms = b.get("goal", 0), b.get("goal_ms", 0)
        goals = (["<= %.2f" % goal] if goal else []) + (["<= %g ms" % goal_ms] if goal_ms else [])
        checks = ([b["ratio"] <= goal] if goal and "ratio" in b else []) + ([b["tpx_ms"] <= goal_ms] if goal_ms else [])
        met = "" if not checks else ("met" if all(checks) else "NOT MET")
        rows.append((work, ms(b["tpx_ms"]), peer, ratio, ", ".join(goals) or "-", met))
head = ("work", "TPX", "peer", "ratio TPX/peer (lo-hi)", "goal", "")
widths = [max(len(r[i]) for r in rows + [head]) for i in range(6)]
for r in [head, tuple("-" * w for w in widths)] + rows:
    print("  ".join(c.ljust(w) for c, w in zip(r, widths)).rstrip())
PY
