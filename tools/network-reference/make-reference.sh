#!/usr/bin/env bash
# Remakes the note network's committed reference (tests/network/reference/) with the basic-pitch package
# itself: installs the pinned packages here (node_modules is never committed), makes the fixtures with sox
# and runs reference.js on them.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cd "$here"
npm install --no-audit --no-fund --ignore-scripts --silent
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
./fixtures.sh "$work"
node reference.js frames "$here/../../tests/network/reference" "$work"/*.wav 2>&1 | grep -v -e '^=*$' -e 'TensorFlow.js in Node.js'
