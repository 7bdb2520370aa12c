#!/usr/bin/env bash
# Configures (once) and builds one CMake preset, whole or the targets named, or only configures it:
#   scripts/build.sh <preset> [target...]
#   scripts/build.sh <preset> --configure
set -euo pipefail
preset=${1:-release}
[ $# -gt 0 ] && shift
cd "$(dirname "$0")/.."
# The compiler cache lets a fresh checkout take what an earlier build compiled. Paths are cached relative
# to the checkout, so that checkouts in different folders share it.
if command -v ccache >/dev/null && [ -z "${CMAKE_CXX_COMPILER_LAUNCHER:-}" ]; then
  export CMAKE_CXX_COMPILER_LAUNCHER=ccache CMAKE_C_COMPILER_LAUNCHER=ccache
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD} CCACHE_NOHASHDIR=1
  # Depend mode: a file not in the cache compiles once, without a second run of the preprocessor to hash
  # it; the compiler's own list of the headers it read makes the key.
  export CCACHE_DEPEND=${CCACHE_DEPEND:-1}
fi
# A build tree configured before the presets last changed takes their cache variables again.
if [ ! -f "build/$preset/build.ninja" ] || [ CMakePresets.json -nt "build/$preset/CMakeCache.txt" ]; then
  cmake --preset "$preset" >/dev/null
fi
if [ "${1:-}" = --configure ]; then
  exit 0
elif [ $# -gt 0 ]; then
  cmake --build --preset "$preset" --target "$@"
else
  cmake --build --preset "$preset"
fi
