#!/usr/bin/env bash
# Configures and builds into build/<type> (type: Release, RelWithDebInfo, ...).
# Extra arguments are passed to CMake's configure step.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
type=${TW_BUILD_TYPE:-Release}
dir=${TW_BUILD_DIR:-$root/build/$type}
export CCACHE_BASEDIR=$root
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" "$@" >/dev/null
cmake --build "$dir"
