#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors (the ci preset: the release build's flags) and
# runs every test. The exit status is CTest's.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
scripts/build.sh ci
# One test more than there are cores: the screen tests, the playing tests and the tools' drawings wait on the
# X server or the clock part of their time.
ctest --test-dir build/ci --output-on-failure --timeout 900 -j "$(($(nproc) + 1))" "$@"
