#!/usr/bin/env bash
# The build's check finds every Russian literal of the code left outside Tr and RZ_TEXT: on a fixture it
# names exactly the bare ones, by line (comments, wrapped texts, texts joined from pieces and English
# literals pass), and a literal listed as data in the untranslated list passes too.
#   bare_literals_test.sh SOURCE-ROOT
set -uo pipefail
root=$1
check=("/usr/bin/python3" "$root/translations/check_catalogue.py")
fixture="$root/tests/translations/bare_literals.fixture"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

: >"$work/none.txt"
out=$("${check[@]}" --scan "$fixture" --untranslated "$work/none.txt")
[ $? -eq 1 ] || fail "bare literals do not fail the check"
lines=$(printf '%s\n' "$out" | sed -n 's/.*bare_literals.fixture:\([0-9]*\):.*/\1/p' | tr '\n' ' ')
[ "$lines" = "5 6 7 8 9 13 15 " ] || fail "the bare literals found are on lines \"$lines\", not \"5 6 7 8 9 13 15 \": $out"

printf '# data\n%s: "Данные"\n' "$fixture" >"$work/data.txt"
out=$("${check[@]}" --scan "$fixture" --untranslated "$work/data.txt")
lines=$(printf '%s\n' "$out" | sed -n 's/.*bare_literals.fixture:\([0-9]*\):.*/\1/p' | tr '\n' ' ')
[ "$lines" = "5 6 7 8 9 13 " ] || fail "with line 15 listed as data the lines are \"$lines\""

out=$("${check[@]}" --scan "$root/translations/Language.cpp" --untranslated "$work/none.txt")
[ $? -eq 0 ] || fail "a file with no Russian literal fails: $out"
echo "$failures failed"
[ "$failures" -eq 0 ]
