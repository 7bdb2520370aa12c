#!/usr/bin/env bash
# Every tool answers --help with its usage on the standard output and status 0, and a command line it cannot
# take (an option it does not know, a missing argument) with the usage on the standard error and status 2,
# doing nothing else; the usage speaks the desktop's language.
#   tools_usage_test.sh TOOLS-FOLDER
set -uo pipefail
tools=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/cwd" && cd "$work/cwd" || exit 1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
russian() { env -u LANGUAGE -u LC_MESSAGES LC_ALL=C.UTF-8 "$@"; }
english() { env -u LC_MESSAGES LANGUAGE=en LC_ALL=en_US.UTF-8 "$@"; }

# tool | a command line with an option the tool does not know | one that lacks an argument
cases=(
  "rz-decode|in.wav out.wav --bogus|in.wav"
  "rz-midi|in.mid out.mid --bogus|in.mid"
  "rz-gif|in.gif out.png --bogus|in.gif"
  "rz-cda|--bogus|"
  "rz-play|--bogus in.mid|"
  "rz-transcribe|in.wav out.mid --bogus|in.wav"
  "rz-beats|--bogus|"
  "rz-live|in.wav out.mid --bogus|in.wav"
)
for c in "${cases[@]}"; do
  IFS='|' read -r tool bogus short <<<"$c"
  for language in russian english; do
    if [ "$language" = russian ]; then usage="Использование: $tool"; else usage="Usage: $tool"; fi
    out=$("$language" "$tools/$tool" --help 2>"$work/err"); status=$?
    [ "$status" -eq 0 ] || fail "$tool --help ($language): status $status"
    [[ "$out" == "$usage"* ]] || fail "$tool --help ($language): \"$out\""
    [ -s "$work/err" ] && fail "$tool --help ($language) wrote to the standard error: $(cat "$work/err")"
    if [ "$language" = english ] && printf '%s' "$out" | LC_ALL=C.UTF-8 grep -qP '[\x{0400}-\x{04FF}]'; then
      fail "$tool --help (english): \"$out\""
    fi
    for line in "$bogus" "$short"; do
      read -r -a argv <<<"$line"
      out=$("$language" "$tools/$tool" "${argv[@]}" 2>"$work/err"); status=$?
      [ "$status" -eq 2 ] || fail "$tool $line ($language): status $status"
      [ -z "$out" ] || fail "$tool $line ($language) wrote to the standard output: \"$out\""
      [[ "$(cat "$work/err")" == "$usage"* ]] || fail "$tool $line ($language): \"$(cat "$work/err")\""
    done
  done
  # Nothing was made of the files named.
  [ -z "$(ls -A)" ] || fail "$tool left files: $(ls -A | tr '\n' ' ')"
  [ "$failures" -eq 0 ] && echo "ok $tool"
done
echo "$failures failed"
[ "$failures" -eq 0 ]
