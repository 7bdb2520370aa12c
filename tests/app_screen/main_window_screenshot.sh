#!/usr/bin/env bash
# Starts ro-zaru with a MIDI file on a private Xvfb display, finds its main window with xwininfo, takes a
# screenshot with ImageMagick and checks what a person would see: the window's size, the logo at the right
# of the tool bar and the tiled background of the document area.
set -euo pipefail
program=$1
work=$(mktemp -d)
xvfb=""
app=""
cleanup() {
  [ -n "$app" ] && kill "$app" 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
source "$(dirname "${BASH_SOURCE[0]}")/../support/xvfb.sh"
# A failure names what the program and the X server said, and keeps the last screenshot.
fail() {
  echo "FAIL: $*"
  [ -f "$work/shot.png" ] && cp "$work/shot.png" "${TMPDIR:-/tmp}/ro-zaru-screen-failure.png"
  [ -n "$xvfb" ] && screen_report
  exit 1
}

export XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache XDG_RUNTIME_DIR=$work/run
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM

/usr/bin/python3 - "$work/song.mid" <<'PY'
import sys, mido
m = mido.MidiFile(ticks_per_beat=120); t = mido.MidiTrack(); m.tracks.append(t)
for k in (60, 64, 67):
    t.append(mido.Message('note_on', note=k, velocity=100, time=0))
    t.append(mido.Message('note_off', note=k, velocity=0, time=120))
m.save(sys.argv[1])
PY

# A server that does not come up is given up and another started (tests/support/xvfb.sh).
started=""
for _ in 1 2 3; do
  if start_xvfb 1280x800x24; then started=1; break; fi
  stop_xvfb
done
[ -n "$started" ] || fail "no Xvfb display"

# The main window carries the application's title.
"$program" "$work/song.mid" >"$work/app.log" 2>&1 &
app=$!
id=$(wait_window "^RO-ZARU Pro$") || fail "no main window"
info=$(xwininfo -id "$id")
grep -q "Map State: IsViewable" <<<"$info" || fail "no viewable window named RO-ZARU Pro"
x=$(awk '/Absolute upper-left X/ {print $4}' <<<"$info")
y=$(awk '/Absolute upper-left Y/ {print $4}' <<<"$info")
w=$(awk '/Width:/ {print $2}' <<<"$info")
h=$(awk '/Height:/ {print $2}' <<<"$info")
[ "$w" -ge 897 ] || fail "main window $w wide, expected at least 897"
[ "$h" -ge 487 ] || fail "main window $h high, expected at least 487"

pixel() {  # prints "r g b" of the screenshot at x, y
  convert "$work/shot.png" -format "%[fx:int(255*p{$1,$2}.r)] %[fx:int(255*p{$1,$2}.g)] %[fx:int(255*p{$1,$2}.b)]\n" info:
}
# The first showing's work (background, files) follows the window's appearance: look until it is there.
ok=""
for _ in $(seq 50); do
  import -window root "$work/shot.png"
  # The document area's background near the window's lower right corner: the blue-grey tile.
  read -r r g b < <(pixel $((x + w - 30)) $((y + h - 50)))
  if [ "$b" -gt "$r" ] && [ "$b" -ge 100 ] && [ "$b" -le 170 ] && [ $((b - r)) -ge 20 ]; then ok=1; break; fi
  sleep 0.1
done
[ -n "$ok" ] || fail "no tiled background in the document area (pixel $r $g $b)"

# The logo at the right end of the tool bar: its dark blue ground.
read -r r g b < <(pixel $((x + w - 20)) $((y + 40)))
[ "$r" -lt 60 ] && [ "$g" -lt 70 ] && [ "$b" -gt "$r" ] || fail "no logo at the tool bar's right end (pixel $r $g $b)"

echo "1 passed, 0 failed"
