#!/usr/bin/env bash
# Runs a test program on a private Xvfb display (1024x768, 24 bits, no window manager). Xvfb picks a free
# display itself; a display that takes no client is given up and another server started.
set -euo pipefail
program=$1
shift
work=$(mktemp -d)
xvfb=""
cleanup() {
  [ -n "$xvfb" ] && { kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; }
  rm -rf "$work"
}
trap cleanup EXIT
export XDG_RUNTIME_DIR=$work/run XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM
for _ in 1 2 3; do
  : >"$work/display"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  xvfb=$!
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  if [ -s "$work/display" ]; then
    export DISPLAY=:$(head -n1 "$work/display")
    for _ in $(seq 50); do
      xdpyinfo >/dev/null 2>&1 && exec_ok=1 && break
      sleep 0.1
    done
    if [ -n "${exec_ok:-}" ]; then
      QT_QPA_PLATFORM=xcb "$program" "$@"
      exit $?
    fi
  fi
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
  xvfb=""
done
echo "FAIL: no Xvfb display: $(cat "$work/xvfb.log")"
exit 1
