#!/usr/bin/env bash
# Builds a preset in the background at the scheduler's idle priority (SCHED_IDLE: it runs only on a core
# that nothing else wants), so that a later stage's build gains the cores a running stage's tests leave idle
# while they wait on the X server, on timers and on the programs they start; then stops it before that
# stage builds the same tree in the foreground, which goes on from what the background build finished.
#   scripts/idle-build.sh start <preset> [target...]   (configuring the preset first if it is not)
#   scripts/idle-build.sh stop <preset>
# Its output goes to build/<preset>/idle-build.log; its status does not count (the foreground build that
# follows compiles again whatever failed, and says so).
set -euo pipefail
cd "$(dirname "$0")/.."
action=${1:?start or stop}
preset=${2:?preset}
shift 2
pidfile=build/$preset/idle-build.pid
case $action in
  start)
    command -v chrt >/dev/null && command -v setsid >/dev/null || exit 0
    # A session of its own, so that stopping it reaches ninja and every compiler it started; its leader
    # writes its number, which names the group.
    mkdir -p "build/$preset"
    rm -f "$pidfile"
    setsid bash -c 'echo $$ >"$0"; exec chrt --idle 0 scripts/build.sh "$@"' "$pidfile" "$preset" "$@" \
      >"build/$preset/idle-build.log" 2>&1 </dev/null &
    # A start that failed writes no number: then there is nothing to stop.
    for _ in $(seq 100); do
      [ -s "$pidfile" ] && break
      sleep 0.05
    done
    ;;
  stop)
    [ -f "$pidfile" ] || exit 0
    pid=$(cat "$pidfile")
    rm -f "$pidfile"
    # ninja stops on an interrupt, keeping its record of every step that finished; an interrupted
    # compiler leaves no object behind.
    kill -INT -- "-$pid" 2>/dev/null || exit 0
    for _ in $(seq 150); do
      kill -0 -- "-$pid" 2>/dev/null || exit 0
      sleep 0.2
    done
    kill -KILL -- "-$pid" 2>/dev/null || true
    ;;
  *) echo "usage: $0 start|stop <preset> [target...]" >&2; exit 2 ;;
esac
