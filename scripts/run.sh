#!/usr/bin/env bash
# Installs what Tarnwick needs, builds it (Release) and starts it.
# Arguments are passed to the program.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" run
TW_BUILD_TYPE=Release "$root/scripts/build.sh" -DTW_BUILD_TESTS=OFF -DTW_BUILD_BENCH=OFF
bin="$root/build/Release/bin"
if [ -x "$bin/prepare-demo.sh" ]; then
  "$bin/prepare-demo.sh"
fi
exec "$bin/tarnwick" "$@"
