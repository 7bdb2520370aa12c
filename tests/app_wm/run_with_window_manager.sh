#!/usr/bin/env bash
# Runs a program on a private Xvfb screen of the size given, under a real window manager (openbox), whose
# frames and placement rules the program's windows then meet as on a desktop:
#   run_with_window_manager.sh WIDTHxHEIGHT PROGRAM [ARGS...]
# A server, or a window manager on it, that does not come up is given up and another server started, so
# that only the program's own failure fails the test; that failure shows the server's and the window
# manager's logs.
set -euo pipefail
size=$1
shift
work=$(mktemp -d)
xvfb=""
wm=""
cleanup() {
  [ -n "$wm" ] && kill "$wm" 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
# The window manager and the program read no settings of the user's.
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache XDG_RUNTIME_DIR=$work/run
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM

source "$(dirname "${BASH_SOURCE[0]}")/../support/xvfb.sh"

# Starts openbox and waits until it manages the screen: it names itself on the root window.
start_window_manager() {
  openbox --sm-disable >"$work/openbox.log" 2>&1 &
  wm=$!
  for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && return 0
    kill -0 "$wm" 2>/dev/null || return 1
    sleep 0.05
  done
  return 1
}

app=""
for _ in 1 2 3; do
  if start_xvfb "${size}x24" && start_window_manager; then
    status=0
    "$@" || status=$?
    # A failure shows the X server's and the window manager's state and logs after the program's output.
    if [ "$status" -ne 0 ]; then
      echo "FAIL: $1 ended with status $status"
      screen_report
      kill -0 "$wm" 2>/dev/null && echo "--- openbox runs; its log:" || echo "--- openbox has ended; its log:"
      cat "$work/openbox.log"
    fi
    exit "$status"
  fi
  [ -n "$wm" ] && { kill "$wm" 2>/dev/null || true; wait "$wm" 2>/dev/null || true; wm=""; }
  stop_xvfb
done
echo "FAIL: no Xvfb display with a window manager: $(cat "$work/xvfb.log" "$work/openbox.log" 2>/dev/null)"
exit 1
