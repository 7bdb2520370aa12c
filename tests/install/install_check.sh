#!/usr/bin/env bash
# Installs the build into a scratch DESTDIR, under /usr, under /opt/ro-zaru and under a prefix that needs
# quoting, and checks what a desktop needs: the program and its tools in bin/, the help in share/ro-zaru/, a
# valid launcher in share/applications/ that starts the installed program by its full path (read back by
# GLib, as a desktop reads it) and names its icon, and that icon in the hicolor theme. Then
# the program installed under /opt/ro-zaru starts from a fresh home on a private Xvfb display: the first
# run's welcome box, answered with Return, opens the quick start of the installed help (a stand-in xchm
# on the PATH writes the command line it was given), and Ctrl+Q ends the program, which ends its viewer;
# once on a Russian desktop with the Russian help, once from another fresh home on an English one with the
# English help.
set -euo pipefail
build=$1
cmake=$2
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
# Once the program has started, a failure names what it and the X server said.
fail() {
  echo "FAIL: $*"
  [ -n "$xvfb" ] && screen_report
  exit 1
}

# The command line a desktop reads from the launcher's Exec key, by GLib's own readers (the key file's
# escapes, the shell's quoting, %% for a literal %): its words joined by "|".
launcher_command() {
  /usr/bin/python3 - "$1" <<'PY'
import sys
from gi.repository import GLib
key_file = GLib.KeyFile()
key_file.load_from_file(sys.argv[1], GLib.KeyFileFlags.NONE)
_, argv = GLib.shell_parse_argv(key_file.get_string("Desktop Entry", "Exec"))
print("|".join(word if word == "%F" else word.replace("%%", "%") for word in argv))
PY
}

check_tree() {  # root prefix
  local root=$1 prefix=$2 dir=$1$2
  for program in ro-zaru rz-decode rz-midi rz-transcribe rz-gif rz-cda rz-play rz-shot; do
    [ -x "$dir/bin/$program" ] || fail "$dir/bin/$program is not installed"
  done
  for help in ro-zaru.chm ro-zaru-en.chm; do
    [ -f "$dir/share/ro-zaru/$help" ] || fail "no help $help in $dir/share/ro-zaru"
    cmp -s "$build/$help" "$dir/share/ro-zaru/$help" || fail "the installed help $help differs from the built one"
  done
  local launcher=$dir/share/applications/ro-zaru.desktop
  [ -f "$launcher" ] || fail "no launcher $launcher"
  desktop-file-validate "$launcher" || fail "desktop-file-validate refuses $launcher"
  [ "$(launcher_command "$launcher")" = "$prefix/bin/ro-zaru|%F" ] ||
    fail "the launcher does not start $prefix/bin/ro-zaru with the files: $(launcher_command "$launcher")"
  grep -qx 'Icon=ro-zaru' "$launcher" || fail "the launcher does not name the icon ro-zaru"
  grep -qx 'Categories=AudioVideo;Audio;Music;' "$launcher" || fail "the launcher is not in the audio menu"
  grep -q '^Name\[ru\]=' "$launcher" && grep -q '^GenericName\[ru\]=' "$launcher" || fail "no Russian names"
  # A desktop in any language reads the English keys, a Russian one the [ru] keys.
  /usr/bin/python3 - "$launcher" <<'PY' || fail "the launcher's names are not in their languages"
import re, sys
entry = dict(l.split("=", 1) for l in open(sys.argv[1], encoding="utf-8").read().splitlines() if "=" in l)
cyrillic = re.compile("[\u0400-\u04ff]")
bad = [k for k in ("Name", "GenericName", "Comment", "Keywords") if not entry.get(k) or cyrillic.search(entry[k])]
bad += [k + "[ru]" for k in ("GenericName", "Comment", "Keywords") if not cyrillic.search(entry.get(k + "[ru]", ""))]
for k in bad:
    print("the launcher's %s is missing or not in its language" % k)
sys.exit(1 if bad else 0)
PY
  grep -q '^MimeType=.*audio/x-wav;.*audio/mpeg;' "$launcher" || fail "the launcher opens no WAV or MP3 files"
  for mime in audio/flac audio/ogg audio/x-vorbis+ogg audio/x-opus+ogg audio/mp4 audio/aac audio/x-ms-wma \
    audio/x-wavpack audio/x-ape audio/ac3 audio/x-matroska audio/webm audio/x-m4b audio/x-m4r audio/x-tta audio/eac3 \
    audio/x-caf audio/vnd.dts audio/x-speex+ogg audio/x-speex audio/vnd.rn-realaudio; do
    grep -q "^MimeType=.*;$mime;" "$launcher" || fail "the launcher does not open $mime files"
  done
  for size in 16 32 48 64 128 256; do
    local icon=$dir/share/icons/hicolor/${size}x${size}/apps/ro-zaru.png
    [ -f "$icon" ] || fail "no icon $icon"
    [ "$(identify -format '%wx%h' "$icon")" = "${size}x${size}" ] || fail "$icon is not ${size}x${size}"
    # The note on its stave: the dark ground and the yellow note, not an empty picture.
    [ "$(convert "$icon" -format '%k' info:)" -gt 3 ] || fail "$icon shows nothing"
  done
}

DESTDIR=$work/usr-root "$cmake" --install "$build" --prefix /usr >"$work/install.log" 2>&1 ||
  fail "cmake --install --prefix /usr failed: $(cat "$work/install.log")"
check_tree "$work/usr-root" /usr
DESTDIR=$work/opt-root "$cmake" --install "$build" --prefix /opt/ro-zaru >"$work/install.log" 2>&1 ||
  fail "cmake --install --prefix /opt/ro-zaru failed: $(cat "$work/install.log")"
check_tree "$work/opt-root" /opt/ro-zaru
# A prefix with a space, a dollar and a per cent sign: the launcher quotes the program's path.
odd='/opt/RO ZARU $HOME 100%'
DESTDIR=$work/odd-root "$cmake" --install "$build" --prefix "$odd" >"$work/install.log" 2>&1 ||
  fail "cmake --install --prefix \"$odd\" failed: $(cat "$work/install.log")"
check_tree "$work/odd-root" "$odd"
installed=$work/opt-root/opt/ro-zaru
help_file=$installed/share/ro-zaru/ro-zaru.chm
# Nothing beside the program: the help it finds can only be the installed one.
[ ! -e "$installed/bin/ro-zaru.chm" ] || fail "a help file beside the installed program"

# An installed program without its note network's model is told to be installed again, not to run the
# build tree's scripts.
mkdir -p "$work/no-model"
/usr/bin/python3 -c 'import wave, sys; w = wave.open(sys.argv[1], "wb"); w.setnchannels(1); w.setsampwidth(2); w.setframerate(22050); w.writeframes(bytes(4410)); w.close()' "$work/quiet.wav"
for model in "$work/no-model" "$work/quiet.wav"; do
  said=$(cd "$work" && RZ_NETWORK_MODEL=$model LC_ALL=C.UTF-8 "$installed/bin/rz-transcribe" quiet.wav quiet.mid --method 6 2>&1 || true)
  [[ "$said" == *"Установите программу заново вместе с моделью нейросети"* && "$said" != *scripts/deps.sh* ]] ||
    fail "the installed rz-transcribe without its model (RZ_NETWORK_MODEL=$model) says: $said"
done

# The viewer's stand-in writes its command line and stays, as a viewer does, until the program ends it.
mkdir -p "$work/bin"
cat >"$work/bin/xchm" <<STANDIN
#!/bin/sh
echo "\$@" >>"$work/viewer.log"
exec sleep 60
STANDIN
chmod +x "$work/bin/xchm"
export PATH=$work/bin:$PATH
export XDG_RUNTIME_DIR=$work/run
export RZ_DEVICES=virtual
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM

started=""
for _ in 1 2 3; do
  if start_xvfb 1280x800x24; then started=1; break; fi
  stop_xvfb
done
[ -n "$started" ] || fail "no Xvfb display"

# The installed program's first run from a fresh home on a desktop of the language given (Russian: the C
# locale; English: LANGUAGE=en): its welcome box in that language opens the quick start of the installed
# help in that language.
first_run() {  # ru|en
  local language=$1 welcome help speech
  if [ "$language" = en ]; then
    welcome="Information" help=$installed/share/ro-zaru/ro-zaru-en.chm
    speech=(env -u LC_MESSAGES LANGUAGE=en LC_ALL=C.UTF-8)
  else
    welcome="Информация" help=$help_file
    speech=(env -u LC_MESSAGES -u LANGUAGE LC_ALL=C.UTF-8)
  fi
  export HOME=$work/$language/home XDG_CONFIG_HOME=$work/$language/config XDG_CACHE_HOME=$work/$language/cache
  mkdir -p "$HOME"
  : >"$work/viewer.log"
  (cd "$work" && exec "${speech[@]}" "$installed/bin/ro-zaru") >"$work/app.log" 2>&1 &
  app=$!
  wait_window "^RO-ZARU Pro$" >/dev/null || fail "the installed program shows no main window ($language)"
  box=$(wait_window "^$welcome$") || fail "no welcome box ($language)"
  eval "$(xdotool getwindowgeometry --shell "$box")"
  xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
  xdotool windowfocus --sync "$box"  # the box holds the keyboard (the X server's focus, which Qt hears first)
  xdotool key Return
  want="-c 10200 $help"
  for _ in $(seq 100); do
    [ -s "$work/viewer.log" ] && break
    sleep 0.1
  done
  [ "$(cat "$work/viewer.log" 2>/dev/null)" = "$want" ] ||
    fail "the viewer was asked for \"$(cat "$work/viewer.log" 2>/dev/null)\", not \"$want\""

  main=$(wait_window "^RO-ZARU Pro$") || fail "the installed program's main window has gone ($language)"
  eval "$(xdotool getwindowgeometry --shell "$main")"
  # A click on the document area's background gives the main window the keyboard, then Ctrl+Q ("Exit").
  xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT - 60)) click 1
  xdotool windowfocus --sync "$main"
  xdotool key ctrl+q
  ended=""
  for _ in $(seq 100); do
    if ! kill -0 "$app" 2>/dev/null; then ended=1; break; fi
    sleep 0.1
  done
  [ -n "$ended" ] || { import -window root "${TMPDIR:-/tmp}/ro-zaru-install-failure.png" 2>/dev/null || true;
    fail "Ctrl+Q did not end the installed program (the screen: ${TMPDIR:-/tmp}/ro-zaru-install-failure.png)"; }
  status=0
  wait "$app" || status=$?
  app=""
  [ "$status" -eq 0 ] || fail "the installed program ended with status $status"
}

first_run ru
first_run en
echo "1 passed, 0 failed"
