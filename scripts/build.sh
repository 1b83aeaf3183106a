#!/usr/bin/env bash
# Configures and builds into build/<type> (type: Release, RelWithDebInfo, ...).
# Tests and benchmarks are built unless TW_BUILD_TESTS/TW_BUILD_BENCH say OFF
# (set every time, so one build folder never keeps another script's choice).
# Extra arguments are passed to CMake's configure step.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
type=${TW_BUILD_TYPE:-Release}
dir=${TW_BUILD_DIR:-$root/build/$type}
export CCACHE_BASEDIR=$root
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" \
  -DTW_BUILD_TESTS="${TW_BUILD_TESTS:-ON}" -DTW_BUILD_BENCH="${TW_BUILD_BENCH:-ON}" "$@" >/dev/null
cmake --build "$dir"
