#!/usr/bin/env bash
# Runs the demo game several times in one shader cache that starts empty and
# tells, per run, how many files the driver added to the cache (each a
# compiled shader variant), the run's CPU seconds and its wall-clock time. A
# run after the first that adds a file means some draw's state depended on
# timing: the script fails then. Each run on an X server of its own, with the
# validation switch on and a fresh user folder. Not part of the test command;
# see docs/test_timing.md.
#
#   scripts/shader-variants.sh [build folder]    (default build/RelWithDebInfo)
#
# TW_VARIANT_RUNS (3) and TW_VARIANT_FRAMES (60) change the counts;
# TW_VARIANT_KEEP=1 keeps the work folder (each run's log is in run-N/out.txt).
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/RelWithDebInfo}" && pwd)
runs=${TW_VARIANT_RUNS:-3}
frames=${TW_VARIANT_FRAMES:-60}

work=$(mktemp -d "${TMPDIR:-/tmp}/tw-variants.XXXXXX")
trap '[ "${TW_VARIANT_KEEP:-0}" = 1 ] || rm -rf "$work"' EXIT
. "$root/scripts/demo-run-env.sh"
demo_run_env shader-variants "$build" "$work"

cache_files() { find "$MESA_SHADER_CACHE_DIR" -type f ! -name index | sort; }

failed=0
for ((n = 1; n <= runs; ++n)); do
    dir=$work/run-$n
    mkdir -p "$dir/data"
    "$build/bin/tw_make_demo_game" "$dir/game" --frames "$frames" --fps 60 --progress 0 >/dev/null || exit 1
    cache_files >"$dir/before"
    (cd "$dir" && XDG_DATA_HOME=$dir/data "$root/tests/support/run_on_own_x_server.sh" \
        /usr/bin/time -f '%U %S %e' -o "$dir/time" "$build/bin/tarnwick" --use-cwd >"$dir/out.txt" 2>&1)
    status=$?
    cache_files >"$dir/after"
    added=$(comm -13 "$dir/before" "$dir/after" | wc -l)
    read -r user system wall <"$dir/time"
    verdict=ok
    if [ "$status" -ne 0 ] || ! grep -q "Finished after $frames frames" "$dir/out.txt" ||
        grep -q "\[Validation\]" "$dir/out.txt"; then
        verdict="FAILED (exit $status)"
        failed=1
    elif [ "$n" -gt 1 ] && [ "$added" -ne 0 ]; then
        verdict="FAILED (new variants)"
        failed=1
    fi
    printf 'run %d: %s, %d cache files added, %.1f CPU-s, %.1f s\n' "$n" "$verdict" "$added" \
        "$(echo "$user + $system" | bc)" "$wall"
done
exit "$failed"
