#!/bin/sh
# leaves_no_temp_files.sh PROGRAM [ARGS...]: runs the program with a temporary folder of its own and fails
# when the program fails or leaves anything in that folder.
dir=$(mktemp -d) || exit 1
TMPDIR="$dir" "$@"
status=$?
left=$(ls -A "$dir")
rm -rf "$dir"
if [ -n "$left" ]; then
  echo "left in the temporary folder: $left"
  exit 1
fi
exit $status
