#!/usr/bin/env bash
# Fuzzes the targets of the fuzz preset (build/fuzz) for a while each, a few at once under nice; a target
# stops at its first finding. Each target's new inputs go to build/fuzz/corpus/<name>, what it found (crash-*, leak-*,
# timeout-*, oom-*) to build/fuzz/findings/<name>/, its log to build/fuzz/logs/<name>.log; at the end a
# line per target gives its executions and findings.
# Usage: scripts/fuzz.sh [seconds per target (600)] [targets at once (4)] [target folder names...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
jobs=${2:-4}
shift $(( $# < 2 ? $# : 2 ))
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=($(cd fuzz && ls -d */ | tr -d /))
out=build/fuzz
mkdir -p "$out/logs"

run_one() {
  local name=$1 seconds=$2 out=$3
  local binary
  binary=$(sed -n 's/^rz_fuzz_target(\([a-z0-9_]*\) .*/\1/p' "fuzz/$name/CMakeLists.txt")
  mkdir -p "$out/corpus/$name" "$out/findings/$name"
  nice -n 10 "$out/fuzz/$binary" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$out/findings/$name/" "$out/corpus/$name" "fuzz/$name/seeds" \
    > "$out/logs/$name.log" 2>&1 || true
}
export -f run_one
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one "$@"' _ {} "$seconds" "$out"

for name in "${targets[@]}"; do
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$out/logs/$name.log" | tail -1)
  [ -n "$executions" ] || executions=$(grep -o '^#[0-9]*' "$out/logs/$name.log" | tail -1 | tr -d '#')
  findings=$(ls "$out/findings/$name" 2>/dev/null | wc -l)
  echo "$name: ${executions:-0} executions, $findings findings"
done
