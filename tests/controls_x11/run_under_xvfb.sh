#!/usr/bin/env bash
# Runs a program on a private Xvfb display with Qt's X11 platform: run_under_xvfb.sh PROGRAM [ARGS...].
# A server that does not come up is given up and another started, so that only the program's own failure
# fails the test; that failure shows the X server's log.
set -euo pipefail
work=$(mktemp -d)
xvfb=""
cleanup() {
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache XDG_RUNTIME_DIR=$work/run
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=xcb

source "$(dirname "${BASH_SOURCE[0]}")/../support/xvfb.sh"

app=""
for _ in 1 2 3; do
  if start_xvfb 1024x768x24; then
    status=0
    "$@" || status=$?
    # A failure shows the X server's state and log after the program's own output.
    [ "$status" -eq 0 ] || { echo "FAIL: $1 ended with status $status"; screen_report; }
    exit "$status"
  fi
  stop_xvfb
done
echo "FAIL: no Xvfb display: $(cat "$work/xvfb.log")"
exit 1
