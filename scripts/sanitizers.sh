#!/usr/bin/env bash
# Builds the sanitizer presets and runs tests under each; any report fails the run:
#   asan  every test (but one, below) under AddressSanitizer + UndefinedBehaviorSanitizer with leak
#         detection, the fuzz targets' seed replays among them; the test suites run whole, four processes
#         each (CTest names them <suite>/shard_<i>_of_4; GTEST_FILTER in the environment chooses tests
#         within them);
#   tsan  the threaded suites (CTest label "threads"), the threaded tests of other suites and the screen
#         tests (label "screen": the program and the controls on a real X server, where Qt reads X events on
#         a thread of its own) under ThreadSanitizer; races inside Qt's own code are excused by the list in
#         tests/support/SanitizerSuppressions.cpp, nothing else.
# Every process's report (the test programs, the tools and children they start) is also written to a log
# folder, so that a report fails the run even where a test's status would hide it (a tool expected to fail).
# Usage: scripts/sanitizers.sh [asan] [tsan] [-- ctest arguments]   (no preset named: both)
set -euo pipefail
cd "$(dirname "$0")/.."
presets=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do presets+=("$1"); shift; done
[ "${1:-}" = "--" ] && shift
[ ${#presets[@]} -gt 0 ] || presets=(asan tsan)
scripts/deps.sh

# Tests that start threads in suites that mostly do not (the recognition analyses on every core: method 1's
# rows, method 2's bands, method 3's stages and their queue, method 6's windows, in the library and through
# rz-transcribe).
threaded_elsewhere='Thread|Concurren|SettersRace|^(ExpansionTask|LongTask|ProcessorPlugin|RunFftOctaves|RzTranscribe|RunDetectorKV107|SensorStages|RunFilterBank|NetworkMethod)\.'

# ThreadSanitizer builds only what its tests run: the test suites (but those below, which hold no threaded
# test: move a suite out of this list when one of its tests starts a thread), the race canary, the tools
# that the suites' tests start (rz-shot and rz-beats are started only by tests it does not run) and the
# program with its help (the screen tests start it). The others it would compile only to leave unrun.
unthreaded_suites='test_appmodel test_audio_alloc test_controls_hook test_controls_images test_controls_routines
  test_controls_storage test_core test_documents test_midi test_noteeditor test_platform_acm
  test_platform_registry test_platform_scsi test_recognition_beat test_recognition_slow test_texts test_notation
  test_translations'
suite_tools='rz-cda rz-decode rz-gif rz-live rz-midi rz-play rz-transcribe'

# Configuring a build keeps one core busy for a quarter of a minute and the others idle: the presets
# configure side by side before the first builds. A failure shows when that preset's build configures again.
for preset in "${presets[@]}"; do
  scripts/build.sh "$preset" --configure &
done
wait

# What the tsan build makes: one build of everything it runs, so that no core waits for the end of a first
# build.
tsan_targets() {
  local suites
  suites=$(ninja -C build/tsan -t targets all | sed -n 's|^tests/[^:]*/\(test_[a-z0-9_]*\): CXX_EXECUTABLE_LINKER.*|\1|p' |
             grep -vxF -f <(tr -s ' \n' '\n' <<<"$unthreaded_suites") || true)
  echo race_canary $suite_tools ro-zaru $suites
}

status=0
for preset in "${presets[@]}"; do
  logs="build/$preset/sanitizer-reports"
  rm -rf "$logs" && mkdir -p "$logs"
  logs=$(cd "$logs" && pwd)
  case $preset in
    asan)
      export ASAN_OPTIONS="detect_leaks=1:log_path=$logs/report:log_exe_name=1:exitcode=86"
      export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:log_path=$logs/report:log_exe_name=1"
      export LSAN_OPTIONS="print_suppressions=0"
      ;;
    tsan)
      # Qt starts programs (the help viewer, the desktop's opener) with a fork that shares the parent's
      # memory until the child execs; the sanitizer's note that a fork happened then lands in the parent,
      # which dies at its next new thread. The child execs at once and starts no thread of its own.
      # At exit the sanitizer sleeps a second by default, so that threads still running can show a race
      # with what exit destroys: a second of each of the eight hundred test processes, in which they use
      # no CPU. A tenth of a second still lets such a thread run into exit's work.
      export TSAN_OPTIONS="log_path=$logs/report:log_exe_name=1:exitcode=86:die_after_fork=0:atexit_sleep_ms=100"
      # ALSA reads a configuration of the one device a machine without a card has (see the file).
      export ALSA_CONFIG_PATH=$PWD/tests/support/alsa-null-only.conf
      ;;
    *) echo "unknown preset $preset" >&2; exit 2 ;;
  esac
  run=0
  if [ "$preset" = tsan ]; then
    scripts/idle-build.sh stop tsan
    scripts/build.sh tsan --configure || run=$?
    if [ $run -eq 0 ]; then
      scripts/build.sh tsan $(tsan_targets) || run=$?
    fi
  else
    scripts/build.sh "$preset" || run=$?
  fi
  # While the asan tests run, the tsan build goes on in the background with the cores they leave idle (a
  # step that fails there stops it; the foreground build does that step again, with the settings above).
  if [ "$preset" = asan ] && [[ " ${presets[*]} " == *" tsan "* ]] && scripts/build.sh tsan --configure; then
    scripts/idle-build.sh start tsan $(tsan_targets)
    trap 'scripts/idle-build.sh stop tsan' EXIT
  fi
  if [ $run -eq 0 ] && [ "$preset" = tsan ]; then
    # The threaded suites without their comparisons against outside tools, which start no thread (rz-gif's
    # against ImageMagick among them), nor the shell's rounds of opening and closing every kind of
    # file (a memory check on one thread, which takes minutes under this sanitizer and runs under the
    # others), nor the audio window's file longer than it holds (it reads 2^31 - 1 samples: 153 s here,
    # under 3 s in the ci build; shorter files take the same road here), and the threaded tests of the other
    # suites. Most suites run whole (RZ_WHOLE_SUITES in the preset; their tests that start a program through
    # Qt keep a process each), where the same tests are left out by GTEST_FILTER.
    # The shell's tests among them wait on timers and on the programs they start most of their time, so four
    # times as many run at once as there are cores (on two cores its twelve processes took 300 s two at
    # once, 144 s eight at once).
    GTEST_FILTER='-*Oracle*:*.OpeningAndClosingAgainAndAgainHoldsNothing:*.AFileLongerThanTheWindowSaysWhereTheWindowStops:RzGif.*' \
    ctest --test-dir "build/$preset" --output-on-failure --timeout 900 -j "$((4 * $(nproc)))" -L threads \
      -E 'Oracle|OpeningAndClosingAgainAndAgainHoldsNothing|AFileLongerThanTheWindowSaysWhereTheWindowStops|^RzGif\.' "$@" || run=$?
    ctest --test-dir "build/$preset" --output-on-failure --timeout 900 -j "$(nproc)" -LE threads \
      -R "$threaded_elsewhere" "$@" || { [ $run -ne 0 ] || run=$?; }
    ctest --test-dir "build/$preset" --output-on-failure --timeout 900 -j "$(nproc)" -L screen "$@" || { [ $run -ne 0 ] || run=$?; }
  elif [ $run -eq 0 ]; then
    # Every test but rz-shot's second walk of every window, the one that reads their English texts: the
    # first walk draws the same windows here (each walk takes about 50 s of CPU under this sanitizer).
    ctest --test-dir "build/$preset" --output-on-failure --timeout 900 -j "$(nproc)" \
      -E '^tools_rz_shot_english_texts$' "$@" || run=$?
  fi
  if compgen -G "$logs/report*" >/dev/null; then
    echo "=== $preset: sanitizer reports ==="
    for report in "$logs"/report*; do
      echo "--- $report"
      head -c 20000 "$report"
    done
    [ $run -ne 0 ] || run=1
  fi
  unset ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS TSAN_OPTIONS ALSA_CONFIG_PATH
  [ $status -ne 0 ] || status=$run
done
exit $status
