#!/usr/bin/env bash
# Builds the sanitizer presets and runs every test under each: AddressSanitizer with
# UndefinedBehaviorSanitizer (asan), then ThreadSanitizer (tsan). Extra arguments go to ctest
# (for example -R Registry). The exit status is the first failing run's.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
status=0
for preset in asan tsan; do
  scripts/build.sh "$preset"
  ctest --test-dir "build/$preset" --output-on-failure -j "$(nproc)" "$@" || { [ $status -ne 0 ] || status=$?; }
done
exit $status
