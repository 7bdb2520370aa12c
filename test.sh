#!/usr/bin/env bash
# Installs what is missing, builds and runs every test. The exit status is CTest's.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
scripts/build.sh release
ctest --test-dir build/release --output-on-failure -j "$(nproc)" "$@"
