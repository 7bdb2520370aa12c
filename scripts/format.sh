#!/usr/bin/env bash
# Formats the C++ sources by the tree's .clang-format.
#   scripts/format.sh                  formats every .cpp and .h of the tree in place
#   scripts/format.sh FILE...          formats the files given
#   scripts/format.sh --check [FILE...]  formats nothing; lists the files (all, or those given) whose format
#                                      differs and exits with 1 when there is one
#   scripts/format.sh --changed [REV]  formats only the lines changed since REV (default HEAD: the uncommitted
#                                      change), so that a change keeps the style without reflowing the tables
#                                      that older code lays out by hand
#   scripts/format.sh --changed --check [REV]  shows what that would change and exits with 1 when anything would
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || { echo "clang-format is not installed (scripts/deps.sh installs it)" >&2; exit 2; }

if [ "${1:-}" = "--changed" ]; then
  shift
  if [ "${1:-}" = "--check" ]; then
    shift
    out=$(git clang-format --style=file --diff "${1:-HEAD}" -- '*.cpp' '*.h')
    case $out in
      "" | "no modified files to format" | "clang-format did not modify any files") exit 0 ;;
      *) echo "$out"; exit 1 ;;
    esac
  fi
  git clang-format --style=file --force "${1:-HEAD}" -- '*.cpp' '*.h'
  exit 0
fi

check=false
if [ "${1:-}" = "--check" ]; then
  check=true
  shift
fi
if [ $# -gt 0 ]; then
  files=("$@")
else
  # The sources of the tree, new ones included; the build folders are ignored by git.
  mapfile -t files < <(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h')
fi
[ ${#files[@]} -gt 0 ] || exit 0

if ! $check; then
  printf '%s\0' "${files[@]}" | xargs -0 -P "$(nproc)" -n 50 clang-format -i --style=file
  exit 0
fi
# clang-format names every spot it would change as "FILE:LINE:COLUMN: warning: code should be clang-formatted";
# each batch of files writes the names it found to a file of its own, so that parallel batches do not mix.
found=$(mktemp -d)
trap 'rm -rf "$found"' EXIT
printf '%s\0' "${files[@]}" | xargs -0 -P "$(nproc)" -n 50 sh -c \
  'clang-format --dry-run --style=file "$@" 2>&1 |
     sed -n "s/^\(.*\):[0-9]*:[0-9]*: [a-z]*: code should be clang-formatted.*/\1/p" > "$0/$$"' "$found"
differing=$(cat "$found"/* | sort -u)
[ -z "$differing" ] && exit 0
echo "$differing"
echo "$(echo "$differing" | wc -l) file(s) differ from .clang-format; scripts/format.sh FILE... formats them" >&2
exit 1
