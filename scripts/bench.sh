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
  [ -x "$b" ] && "$b" --benchmark_out="$out/$(basename "$b").json" --benchmark_out_format=json "$@"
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
        goal = b.get("goal", 0)
        met = "" if not goal or "ratio" not in b else ("met" if b["ratio"] <= goal else "NOT MET")
        rows.append((work, ms(b["tpx_ms"]), peer, ratio, "<= %.2f" % goal if goal else "-", met))
head = ("work", "TPX", "peer", "ratio TPX/peer (lo-hi)", "goal", "")
widths = [max(len(r[i]) for r in rows + [head]) for i in range(6)]
for r in [head, tuple("-" * w for w in widths)] + rows:
    print("  ".join(c.ljust(w) for c, w in zip(r, widths)).rstrip())
PY
