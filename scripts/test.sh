#!/usr/bin/env bash
# Checks the formatting of the C++ sources (scripts/check-format.sh), installs
# what the build and the tests need, builds and runs the whole test
# suite under Xvfb with SDL's dummy audio and Mesa's software Vulkan driver;
# then builds the suite again with UndefinedBehaviorSanitizer (build/ubsan)
# and runs it, so undefined behaviour fails the run too.
#
# Extra arguments go to CMake's configure step (sanitizer builds, see the
# README); with them, only that one build runs. TW_UBSAN=0 skips the second
# build for a quick local run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" test
"$root/scripts/check-format.sh"

export SDL_AUDIODRIVER=dummy
# Start-up error boxes would wait for a click under Xvfb: send them to stderr.
export TARNWICK_NO_MESSAGE_BOXES=1
export VK_ICD_FILENAMES=/usr/share/vulkan/icd.d/lvp_icd.x86_64.json
export VK_DRIVER_FILES=$VK_ICD_FILENAMES
export LIBGL_ALWAYS_SOFTWARE=1
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
chmod 700 "$XDG_RUNTIME_DIR"

# run_suite <build type> <build folder> [configure arguments...]
run_suite() {
  local type=$1 dir=$2
  shift 2
  TW_BUILD_TYPE=$type TW_BUILD_DIR=$dir "$root/scripts/build.sh" "$@"
  (cd "$dir" && "$root/tests/support/run_on_own_x_server.sh" \
    ctest --output-on-failure --timeout 600 -j "$(nproc)")
}

type=${TW_BUILD_TYPE:-RelWithDebInfo}
run_suite "$type" "${TW_BUILD_DIR:-$root/build/$type}" "$@"
if [ $# -eq 0 ] && [ "${TW_UBSAN:-1}" != 0 ]; then
  run_suite Debug "$root/build/ubsan" -DTW_SANITIZE=ubsan
fi
