#!/bin/sh
# Fills the test run's own Mesa shader cache before the tests that draw: one
# run of the demo game on an X server of its own, with the validation switch
# on, so that the driver's shader variants of the demo's first frames are
# compiled once here instead of in every test that starts the executable at
# the same time (on a fresh machine each of them would compile them all).
#
#   warm_shader_cache.sh <build folder>
#
# The cache folder comes from MESA_SHADER_CACHE_DIR, which CTest sets for
# every test to a folder under the build folder: the player's own cache
# (~/.cache) is never touched. Ends with the demo's exit code.
set -eu
build=$1
: "${MESA_SHADER_CACHE_DIR:?set by CTest to the test run's shader cache}"
work=$(mktemp -d "${TMPDIR:-/tmp}/tw-warm-cache.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/data/Tarnwick" "$MESA_SHADER_CACHE_DIR"
# The FPS box too: the UI's shaders are drawn in the tests as well.
printf '[Video]\nShowFPS = true\n' >"$work/data/Tarnwick/config.toml"
"$build/bin/tw_make_demo_game" "$work/game" --frames 30 --fps 60 --progress 0 >/dev/null
cd "$work"
status=0
TARNWICK_NO_MESSAGE_BOXES=1 TARNWICK_GPU_VALIDATION=1 SDL_AUDIODRIVER=dummy XDG_DATA_HOME="$work/data" \
    "$build/bin/tarnwick" --use-cwd >"$work/log" 2>&1 || status=$?
if [ "$status" -ne 0 ] || ! grep -q "Finished after 30 frames" "$work/log"; then
    echo "warm_shader_cache: the demo run failed (exit $status):" >&2
    cat "$work/log" >&2
    exit 1
fi
echo "warm_shader_cache: $(find "$MESA_SHADER_CACHE_DIR" -type f | wc -l) files in $MESA_SHADER_CACHE_DIR"
