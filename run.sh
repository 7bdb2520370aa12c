#!/usr/bin/env bash
# Installs what is missing, builds the release build and starts the program with the given files.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
scripts/build.sh release
exec build/release/ro-zaru "$@"
