#!/usr/bin/env bash
# Installs what the build and the tests need, builds and runs the whole test
# suite under Xvfb with SDL's dummy audio and Mesa's software Vulkan driver.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" test
TW_BUILD_TYPE=${TW_BUILD_TYPE:-RelWithDebInfo} "$root/scripts/build.sh" "$@"
dir=${TW_BUILD_DIR:-$root/build/${TW_BUILD_TYPE:-RelWithDebInfo}}

export SDL_AUDIODRIVER=dummy
# Start-up error boxes would wait for a click under Xvfb: send them to stderr.
export TARNWICK_NO_MESSAGE_BOXES=1
export VK_ICD_FILENAMES=/usr/share/vulkan/icd.d/lvp_icd.x86_64.json
export VK_DRIVER_FILES=$VK_ICD_FILENAMES
export LIBGL_ALWAYS_SOFTWARE=1
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
chmod 700 "$XDG_RUNTIME_DIR"

jobs=$(nproc)
cd "$dir"
xvfb-run -a -s "-screen 0 1280x720x24" \
  ctest --output-on-failure --timeout 600 -j "$jobs"
