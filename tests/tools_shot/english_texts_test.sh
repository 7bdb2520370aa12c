#!/usr/bin/env bash
# Under an English desktop no window rz-shot draws shows a Cyrillic letter: every window it lists is drawn
# with LANGUAGE=en, and the texts of every widget then alive (titles, labels, buttons, items, tabs, menus and
# their actions, tool tips, status tips, the message boxes shown, and every text the windows paint) are read
# for one (tools/rz-shot/ShotTexts.h), with no complaint of its paint engine in the log; no label, button or
# group title shown is narrower than its text.
# The same windows under the C locale do show Russian, so the walk is known to see the texts it reads.
set -uo pipefail
. "$(dirname "$0")/../support/shot_documents.sh"
shot=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Documents with English names: a user's file names are data and keep whatever letters they have.
shot_documents "$work" || exit 1

windows=$(shot_windows "$shot")
[ -n "$windows" ] || fail "--list names no window"
for w in $windows; do
  # shellcheck disable=SC2086
  if ! RZ_SHOT_TEXTS="$work/$w.txt" env -u LC_MESSAGES LANGUAGE=en LC_ALL=en_US.UTF-8 \
      "$shot" "$w" ${shot_files[$w]:-} "$work/$w.png" >"$work/$w.log" 2>&1; then
    fail "$w: rz-shot failed: $(cat "$work/$w.log")"
    continue
  fi
  [ -s "$work/$w.txt" ] || { fail "$w: no texts recorded"; continue; }
  # Reading the texts draws nothing else and says nothing of it: the log keeps room for the boxes answered.
  if grep -q "QPaintEngine::" "$work/$w.log"; then
    fail "$w: the text walk's paint engine complained $(grep -c "QPaintEngine::" "$work/$w.log") times"
  fi
  # Cyrillic letters (U+0400..U+04FF), read as UTF-8; the language list names Russian in itself, in every
  # language, and that item alone may hold them.
  if LC_ALL=C.UTF-8 grep -nP "[\x{0400}-\x{04FF}]" "$work/$w.txt" |
      grep -vx '[0-9]*:.*/ComboLanguage item: Русский' >"$work/$w.cyrillic"; then
    fail "$w: Cyrillic letters under English:"; sed 's/^/    /' "$work/$w.cyrillic"
  elif grep "^clipped: " "$work/$w.txt" >"$work/$w.clipped"; then
    fail "$w: texts cut under English:"; sed 's/^/    /' "$work/$w.clipped"
  else
    echo "ok $w $(wc -l <"$work/$w.txt") texts"
  fi
done

# The boxes of the common errors speak English too: damaged files of every kind, an unknown kind, a sound too
# short to show. Each must show its box.
echo junk >"$work/bad.wav"; echo junk >"$work/bad.mid"; echo junk >"$work/bad.gs"; echo junk >"$work/bad.wne"
echo junk >"$work/bad.xyz"; head -c 3000 "$work/tone.wav" >"$work/cut.wav"
for f in bad.wav bad.mid bad.gs bad.wne bad.xyz cut.wav; do
  RZ_SHOT_TEXTS="$work/box-$f.txt" env -u LC_MESSAGES LANGUAGE=en LC_ALL=en_US.UTF-8 \
    "$shot" main "$work/$f" "$work/box.png" >/dev/null 2>&1
  if ! grep -q "^message box: " "$work/box-$f.txt" 2>/dev/null; then
    fail "$f: no message box"
  elif LC_ALL=C.UTF-8 grep -P "^message box: .*[\x{0400}-\x{04FF}]" "$work/box-$f.txt" >"$work/box-$f.cyrillic"; then
    fail "$f: Cyrillic letters in its box under English:"; sed 's/^/    /' "$work/box-$f.cyrillic"
  else
    echo "ok $f: $(grep "^message box: " "$work/box-$f.txt" | head -1)"
  fi
done

# The walk sees the texts: the main window under the C locale speaks Russian.
RZ_SHOT_TEXTS="$work/main-ru.txt" env -u LC_MESSAGES -u LANGUAGE LC_ALL=C.UTF-8 \
  "$shot" main "$work/main-ru.png" >/dev/null 2>&1 || fail "main under the C locale: rz-shot failed"
LC_ALL=C.UTF-8 grep -qP "[\x{0400}-\x{04FF}]" "$work/main-ru.txt" 2>/dev/null || fail "main under the C locale shows no Russian text"
# The painted texts are read: the note editor's time ruler as it is drawn.
grep -q "painted: 0.00" "$work/note-editor.txt" 2>/dev/null || fail "the note editor's painted ruler was not read"

echo "$failures failed"
[ "$failures" -eq 0 ]
