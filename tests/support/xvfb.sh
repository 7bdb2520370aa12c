# A private Xvfb server for the screen tests, sourced by their scripts, which set $work (a scratch
# folder), $xvfb and $app (empty) first.
#   start_xvfb WxHxD   starts a server that picks a free display itself (written to descriptor 3), exports
#                      DISPLAY and waits until the display takes a client; fails when the server does not
#                      come up (the caller gives it up with stop_xvfb and may start another).
#   stop_xvfb          ends the server, if any.
#   wait_window NAME   waits for a visible window whose name matches, and prints its id; 1 when none shows
#                      in 15 s, 2 when the program ($app) has ended meanwhile.
#   screen_report      for a failure's message: how the program ($app) ended, what it said ($work/app.log),
#                      whether the server still runs and what it logged.
# The server never resets (-noreset). By default an X server resets itself whenever its last client leaves,
# and drops every connection that it has accepted but not yet set up: a program that connected while a
# short client was leaving (the probe below, the tests' xdotool and xwininfo, which poll while the program
# starts) was refused, and Qt aborted with "could not connect to display" (a start in twenty on a busy
# machine). The display numbers that -displayfd picks are unique: each server holds its number's abstract
# socket, which no other server can bind while it runs.
start_xvfb() {
  : >"$work/display"
  Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
  xvfb=$!
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  [ -s "$work/display" ] || return 1
  export DISPLAY=:$(head -n1 "$work/display")
  for _ in $(seq 50); do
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

wait_window() {
  local id
  for _ in $(seq 150); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    [ -n "${app:-}" ] && ! kill -0 "$app" 2>/dev/null && return 2
    sleep 0.1
  done
  return 1
}

screen_report() {
  local status=0
  if [ -n "${app:-}" ]; then
    if kill -0 "$app" 2>/dev/null; then
      echo "the program (pid $app) still runs"
    else
      wait "$app" 2>/dev/null || status=$?
      if [ "$status" -gt 128 ]; then
        echo "the program ended on signal $((status - 128)) ($(kill -l "$status" 2>/dev/null || echo ?))"
      else
        echo "the program ended with status $status"
      fi
    fi
  fi
  [ -f "$work/app.log" ] && { echo "--- what the program said:"; cat "$work/app.log"; }
  if [ -n "${xvfb:-}" ]; then
    kill -0 "$xvfb" 2>/dev/null && echo "--- the X server ($DISPLAY) runs; its log:" ||
      echo "--- the X server ($DISPLAY) has ended; its log:"
    cat "$work/xvfb.log" 2>/dev/null || true
  fi
  echo "---"
}
