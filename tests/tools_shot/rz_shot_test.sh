#!/usr/bin/env bash
# Runs rz-shot for every window it lists (and for the cases of its usage) and checks each PNG with
# ImageMagick: it reads as a PNG, it is at least as large as the window must be, and it is not one flat
# colour (something was drawn). Pictures of failures are kept in ${TMPDIR:-/tmp}/rz-shot-failures.
set -uo pipefail
. "$(dirname "$0")/../support/shot_documents.sh"
shot=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

shot_documents "$work" || exit 1
# The smallest size a window's picture may have.
declare -A least=([main]=600x400 [audio]=300x120 [midi]=300x120 [gs]=300x120 [settings]=400x300
  [equalizer]=300x150 [about]=200x150 [midi-properties]=250x150 [options]=500x300
  [options-processing]=500x300 [options-devices]=500x300 [recorder]=300x200 [realtime]=400x250
  [note-editor]=600x400 [note-defaults]=250x150 [note-attributes]=250x150 [note-colors]=300x150
  [note-colors-midi]=300x150 [progress]=300x100 [realtime-equalizer]=400x500 [start-welcome]=600x300)

# Every window the tool lists is drawn, so windows added later are checked too.
windows=$(shot_windows "$shot")
[ -n "$windows" ] || fail "--list names no window"
for w in $windows; do
  out="$work/$w.png"
  before=$failures
  # shellcheck disable=SC2086
  if ! "$shot" "$w" ${shot_files[$w]:-} "$out" >"$work/$w.log" 2>&1; then
    fail "$w: rz-shot failed: $(cat "$work/$w.log")"
    continue
  fi
  # One read of the picture gives its format, size and number of colours.
  size=$(identify -format '%m %w %h %k' "$out" 2>&1) || { fail "$w: identify: $size"; continue; }
  read -r format width height colours <<<"$size"
  [ "$format" = PNG ] || fail "$w: not a PNG ($format)"
  min=${least[$w]:-100x60}
  [ "$width" -ge "${min%x*}" ] && [ "$height" -ge "${min#*x}" ] || fail "$w: ${width}x${height} is smaller than $min"
  [ "$colours" -gt 8 ] || fail "$w: only $colours colours: nothing drawn"
  if [ "$failures" -gt "$before" ]; then
    mkdir -p "${TMPDIR:-/tmp}/rz-shot-failures" && cp "$out" "${TMPDIR:-/tmp}/rz-shot-failures/"
  else
    echo "ok $w ${width}x${height} $colours colours"
  fi
done

# Usage: an unknown window is a usage error; a missing file and a document window without its document fail.
"$shot" no-such-window "$work/x.png" >/dev/null 2>&1; [ $? -eq 2 ] || fail "an unknown window is not a usage error"
"$shot" main "$work/none.wav" "$work/x.png" >/dev/null 2>&1; [ $? -eq 1 ] || fail "a missing file does not fail"
"$shot" audio "$work/x.png" >/dev/null 2>&1; [ $? -eq 1 ] || fail "an audio window without a file does not fail"
[ ! -e "$work/x.png" ] || fail "a failed run wrote a picture"

[ "$failures" -eq 0 ] || { echo "$failures failures"; exit 1; }
echo "all windows drawn"
