#!/usr/bin/env bash
# Runs a command under an X server of its own, reached only with this run's cookie. X tests
# started at the same moment must not race for one display number: each number is claimed by
# the server's own lock, and a number another server holds is passed over for the next one.
# Usage: xvfb_run.sh [-s "SERVER ARGUMENTS"] COMMAND [ARGUMENT...]; the command's status.
set -u
server_args="-screen 0 1280x1024x24"
if [ "${1:-}" = -s ]; then
  server_args=$2
  shift 2
fi
[ $# -gt 0 ] || { echo "usage: xvfb_run.sh [-s ARGS] COMMAND..." >&2; exit 2; }
state=$(mktemp -d /tmp/tpx-xvfb.XXXXXX) || exit 1
xpid=
bus_pid=
stop_server() {
  [ -n "$bus_pid" ] && kill "$bus_pid" 2>/dev/null
  [ -n "$xpid" ] && kill "$xpid" 2>/dev/null && wait "$xpid" 2>/dev/null
  rm -rf "$state"
}
trap stop_server EXIT
export XAUTHORITY=$state/auth
: > "$XAUTHORITY"
cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')

# start_server N: true once a server listens at :N; false when it could not have the number.
start_server() {
  : > "$state/display"
  xauth -q -f "$XAUTHORITY" add ":$1" . "$cookie" || return 1
  # shellcheck disable=SC2086  # the server arguments are words by design
  # -noreset: the server does not start over each time its last client leaves (a client
  # arriving then could find it closing down).
  Xvfb ":$1" -auth "$XAUTHORITY" -nolisten tcp -noreset -displayfd 3 $server_args 3> "$state/display" 2> "$state/server.log" &
  xpid=$!
  # The number is written once the server accepts connections; a loaded machine gets 60 s.
  for _ in $(seq 600); do
    grep -q '^[0-9][0-9]*$' "$state/display" && return 0
    kill -0 "$xpid" 2>/dev/null || { wait "$xpid" 2>/dev/null; xpid=; return 1; }
    sleep 0.1
  done
  return 1
}
# Numbers from a place of this process's own, so parallel runs rarely even meet.
first=$((100 + $$ % 400))
started=
for n in $(seq "$first" $((first + 50))); do
  [ -e "/tmp/.X$n-lock" ] && continue
  if start_server "$n"; then started=$n; break; fi
done
[ -n "$started" ] || { echo "FAIL: no X server could start: $(cat "$state/server.log")"; exit 1; }
export DISPLAY=:$started
# A session bus of the run's own, as a desktop has one: without it each program that asks for
# the bus (Qt's menu bar and accessibility, SDL's game controllers) would have libdbus fork a
# launcher, and a child forked from a many-threaded, sanitised process can hang before its exec.
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && command -v dbus-daemon > /dev/null &&
  dbus-daemon --session --fork --print-address=4 --print-pid=5 4> "$state/bus" 5> "$state/bus.pid" 2> "$state/bus.log"; then
  bus_pid=$(cat "$state/bus.pid")
  DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$state/bus")
  export DBUS_SESSION_BUS_ADDRESS
fi
"$@"
status=$?
# A failed test shows what the server said, in case the display was at fault.
[ "$status" -eq 0 ] || { echo "X server :$started said:"; tail -n 20 "$state/server.log"; }
exit "$status"
