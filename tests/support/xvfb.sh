# A private Xvfb server for the screen tests, sourced by their scripts, which set $work (a scratch
# folder) and $xvfb (empty) first.
#   start_xvfb WxHxD   starts a server that picks a free display itself (written to descriptor 3) and
#                      exports DISPLAY; fails when the display takes no client. On a busy machine another
#                      server may be coming up or going down beside it: the caller gives up that server
#                      (stop_xvfb) and starts another, so that only a program that cannot show fails.
#   stop_xvfb          ends the server, if any.
start_xvfb() {
  : >"$work/display"
  Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  xvfb=$!
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  [ -s "$work/display" ] || return 1
  export DISPLAY=:$(head -n1 "$work/display")
  for _ in $(seq 50); do
    # The server that answers is ours only while ours still runs (another test's may have the number).
    xdpyinfo >/dev/null 2>&1 && kill -0 "$xvfb" 2>/dev/null && return 0
    kill -0 "$xvfb" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
stop_xvfb() {
  [ -n "$xvfb" ] && { kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; }
  xvfb=""
}
