#!/usr/bin/env bash
# Installs what Tarnwick needs, builds it (Release) and starts it.
# Arguments are passed to the program.
#
# Without an installed game (build/Release/bin/game/default.xbe), the demo
# game written by the build is placed there first, so a fresh checkout runs
# end to end. An installed game is never replaced.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" run
TW_BUILD_TYPE=Release TW_BUILD_TESTS=OFF TW_BUILD_BENCH=OFF "$root/scripts/build.sh"
bin="$root/build/Release/bin"
"$bin/prepare-demo.sh"
exec "$bin/tarnwick" "$@"
