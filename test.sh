#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors (the ci preset: the release build's flags) and
# runs every test. The exit status is CTest's.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
scripts/build.sh ci
ctest --test-dir build/ci --output-on-failure -j "$(nproc)" "$@"
