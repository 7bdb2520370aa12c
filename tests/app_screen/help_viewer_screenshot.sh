#!/usr/bin/env bash
# The help as a user meets it, on a private Xvfb display with the real xchm: ro-zaru starts for the first
# time with a MIDI file, the welcome box's OK opens the quick start; then the MIDI window opens the note
# editor (Ctrl+Enter) and F1 in it shows the note editor's topic in place of the quick start. Checks the
# viewer's exact command line, that one viewer runs at a time, and draws each viewer window to a PNG file
# (help-quickstart.png, help-note-editor.png in the folder given) for a person to look at; the pictures
# must hold more than a blank page. With "en" the desktop speaks English: the program greets in English and
# opens the English help, ro-zaru-en.chm, at the same topics (the pictures are named help-*-en.png).
#   help_viewer_screenshot.sh RO-ZARU OUTPUT-FOLDER [en]
set -euo pipefail
program=$1
shots=$2
language=${3:-ru}
# The desktop's language as the program (and the viewer it starts) is given it.
if [ "$language" = en ]; then
  # LANGUAGE names the language; the locale stays one every machine has (the viewer, a wxWidgets program,
  # stops with a box on a locale that is not installed).
  speech=(env -u LC_MESSAGES LANGUAGE=en LC_ALL=C.UTF-8)
  help_file=$(realpath "$(dirname "$program")/ro-zaru-en.chm")
  welcome="Information" suffix=-en
else
  # The C locale: the program's own language, whatever the machine's desktop speaks.
  speech=(env -u LC_MESSAGES -u LANGUAGE LC_ALL=C.UTF-8)
  help_file=$(realpath "$(dirname "$program")/ro-zaru.chm")
  welcome="Информация" suffix=""
fi
work=$(mktemp -d)
xvfb=""
app=""
cleanup() {
  # The viewer is the program's child; it is ended with the program it belongs to.
  if [ -n "$app" ]; then
    for viewer in $(pgrep -P "$app" -x xchm || true); do kill "$viewer" 2>/dev/null || true; done
    kill "$app" 2>/dev/null || true
  fi
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
source "$(dirname "${BASH_SOURCE[0]}")/../support/xvfb.sh"
# A failure names what the program and the X server said, and keeps the screen beside the pictures.
fail() {
  echo "FAIL: $*"
  [ -n "${DISPLAY:-}" ] && [ -d "$shots" ] && import -window root "$shots/help-failure${suffix:-}.png" 2>/dev/null || true
  [ -n "$xvfb" ] && screen_report
  exit 1
}

[ -f "$help_file" ] || fail "no help file $help_file"
mkdir -p "$shots"
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache XDG_RUNTIME_DIR=$work/run
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM

# A server that does not come up is given up and another started (tests/support/xvfb.sh).
started=""
for _ in 1 2 3; do
  if start_xvfb 1600x900x24; then started=1; break; fi
  stop_xvfb
done
[ -n "$started" ] || fail "no Xvfb display"

/usr/bin/python3 - "$work/song.mid" <<'PY'
import sys, mido
m = mido.MidiFile(ticks_per_beat=120); t = mido.MidiTrack(); m.tracks.append(t)
for k in (60, 64, 67, 72):
    t.append(mido.Message('note_on', note=k, velocity=100, time=0))
    t.append(mido.Message('note_off', note=k, velocity=0, time=120))
m.save(sys.argv[1])
PY

# The arguments of the viewers the program runs, one viewer to a line.
viewers() {
  for pid in $(pgrep -P "$app" -x xchm || true); do tail -n +2 <(tr '\0' '\n' <"/proc/$pid/cmdline") | tr '\n' ' '; echo; done
}
# Waits (up to $2 tenths of a second) until the one viewer runs with the given arguments.
viewer_is() {
  local want="$1 "
  for _ in $(seq "${2:-150}"); do
    [ "$(viewers)" = "$want" ] && return 0
    sleep 0.1
  done
  return 1
}
wait_viewer() {
  viewer_is "$1" || fail "expected the one viewer \"$1\", running: $(viewers | sed 's/$/;/' | tr -d '\n')"
}
# Puts the viewer window at the right, draws it to a PNG and checks that it shows a page: many colours.
shoot_viewer() {
  local id out=$shots/$1
  id=$(wait_window "^xCHM") || fail "no viewer window"
  rm -f "$out"
  xdotool windowmove "$id" 600 0 windowsize --sync "$id" 1000 880
  # The page is drawn once two pictures in a row are the same and show more than blank paper.
  colours=0
  for _ in $(seq 100); do
    import -window "$id" "$work/shot.png"
    colours=$(convert "$work/shot.png" -format '%k' info:)
    if [ "$colours" -gt 50 ] && [ -f "$out" ] && cmp -s "$work/shot.png" "$out"; then break; fi
    cp "$work/shot.png" "$out"
    sleep 0.1
  done
  [ "$colours" -gt 50 ] || fail "$out shows only $colours colours: an empty page"
  echo "$out: $(identify -format '%wx%h' "$out"), $colours colours"
}

"${speech[@]}" "$program" "$work/song.mid" >"$work/app.log" 2>&1 &
app=$!
main=$(wait_window "^RO-ZARU Pro$") || fail "no main window"

# A first run greets the user; OK opens the quick start.
# The box shows once the splash has closed; on a busy machine Return may come before the box has the
# keyboard, and the user would press it again, as the test does.
box=$(wait_window "^$welcome$") || fail "no welcome box"
eval "$(xdotool getwindowgeometry --shell "$box")"
for _ in 1 2 3; do
  xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
  xdotool windowfocus --sync "$box" 2>/dev/null || true
  sleep 0.3
  xdotool key Return
  viewer_is "-c 10200 $help_file" 50 && break
  xdotool search --onlyvisible --name "^$welcome$" >/dev/null 2>&1 || break
done
wait_viewer "-c 10200 $help_file"
shoot_viewer help-quickstart$suffix.png

# The MIDI window (the only document window, at the top left of the frame) opens the note editor; F1 in
# the editor shows its topic in place of the quick start. On a busy machine the keys may come before the
# window has the focus or the editor is there; the user would press them again, and so does the test.
eval "$(xdotool getwindowgeometry --shell "$main")"
shown=""
for _ in 1 2 3; do
  xdotool mousemove $((X + 200)) $((Y + 93)) click 1
  sleep 0.5
  xdotool key ctrl+Return
  sleep 1.5
  xdotool mousemove $((X + 400)) $((Y + 350)) click 1
  sleep 0.5
  xdotool key F1
  if viewer_is "-c 20000 $help_file" 50; then shown=1; break; fi
done
[ -n "$shown" ] || wait_viewer "-c 20000 $help_file"
shoot_viewer help-note-editor$suffix.png
