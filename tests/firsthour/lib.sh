# Shared by the first-hour tests: the built binaries, a private work folder, a private runtime
# folder for single-instance claims (so a copy of a game the user runs meanwhile is not
# touched), and small helpers. Sourced with: . lib.sh BINARY_DIR WORK_DIR
bin=$1
work=$2
tpx=$bin/src/app/tpx
tool=$bin/tools/tpxtool/tpxtool
[ -n "$bin" ] && [ -n "$work" ] || exit 1
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
# A short runtime folder: a local socket's whole path must fit in 108 bytes.
XDG_RUNTIME_DIR=$(mktemp -d /tmp/tpx-firsthour.XXXXXX) || exit 1
export XDG_RUNTIME_DIR
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null; done
  rm -rf "$XDG_RUNTIME_DIR"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

# game DIR TITLE [BODY]: a small game in DIR that shows a tile and then loops, yielding.
game() {
  mkdir -p "$1"
  cat > "$1/game.tps" <<TPS
title "$2";
function main() {
  ColorSet(1, 255, 0, 0, 255);
  PrimSetTile(1, 1, 100, 100, 200, 150);
  PrimGroupIn(1, 0);
  ${3:-}
  while (true) { ThreadNext(); }
}
TPS
  "$tool" script compile "$1/game.tps" -o "$1/game.bch" || fail "cannot compile $1/game.tps"
}

# wait_for_line FILE PATTERN [SECONDS]: until FILE holds a line matching PATTERN (grep -E).
wait_for_line() {
  for _ in $(seq $((${3:-30} * 10))); do grep -Eq "$2" "$1" 2>/dev/null && return 0; sleep 0.1; done
  return 1
}
# wait_gone PID [SECONDS]: until the process has ended; its status in $gone_status.
wait_gone() {
  for _ in $(seq $((${2:-30} * 10))); do
    if ! kill -0 "$1" 2>/dev/null; then wait "$1"; gone_status=$?; return 0; fi
    sleep 0.1
  done
  return 1
}
