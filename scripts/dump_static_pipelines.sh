#!/bin/sh
# Regenerates the built-in pipeline keys (src/d3d/
# static_pipeline_cache_data.h) from the demo game's first scene: runs
# tarnwick for two frames on a fresh user folder with --dump-pipeline-cache
# (on an X server of its own, software Vulkan) and copies the dump header in.
#
#   scripts/dump_static_pipelines.sh [build folder]   (default build/RelWithDebInfo,
#   where scripts/test.sh and scripts/build.sh with TW_BUILD_TYPE=RelWithDebInfo build)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/RelWithDebInfo}" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/tw-dump.XXXXXX")
trap 'rm -rf "$work"' EXIT
"$build/bin/tw_make_demo_game" "$work/game" --frames 2 --fps 60 --progress 0
mkdir -p "$work/data/Tarnwick"
printf '[Video]\nFullscreen = false\nWindowWidth = 640\nWindowHeight = 480\n' >"$work/data/Tarnwick/config.toml"
icd=/usr/share/vulkan/icd.d/lvp_icd.x86_64.json
(cd "$work" && XDG_DATA_HOME="$work/data" TARNWICK_NO_MESSAGE_BOXES=1 SDL_AUDIODRIVER=dummy \
    VK_ICD_FILENAMES=$icd VK_DRIVER_FILES=$icd XDG_RUNTIME_DIR="$work" \
    "$root/tests/support/run_on_own_x_server.sh" "$build/bin/tarnwick" --use-cwd --dump-pipeline-cache)
cp "$work/data/Tarnwick/cache/pipeline_cache_dump.h" "$root/src/d3d/static_pipeline_cache_data.h"
echo "Wrote src/d3d/static_pipeline_cache_data.h"
