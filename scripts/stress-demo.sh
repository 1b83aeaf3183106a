#!/usr/bin/env bash
# Starts the demo game many times on a busy machine from an empty shader
# cache, to chase a stall: 12 runs, 4 at a time, beside one busy loop per
# core; each run on an X server of its own, with the validation switch on
# and a fresh user folder. Every run must end with exit 0, "Finished after"
# and no validation message. Not part of the test command (it takes
# minutes); see docs/test_timing.md.
#
#   scripts/stress-demo.sh [build folder]      (default build/RelWithDebInfo)
#
# TW_STRESS_RUNS, TW_STRESS_PARALLEL and TW_STRESS_FRAMES change the counts;
# TW_STRESS_KEEP=1 keeps the work folder (each run's log is in run-N/out.txt).
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/RelWithDebInfo}" && pwd)
runs=${TW_STRESS_RUNS:-12}
parallel=${TW_STRESS_PARALLEL:-4}
frames=${TW_STRESS_FRAMES:-60}

work=$(mktemp -d "${TMPDIR:-/tmp}/tw-stress.XXXXXX")
. "$root/scripts/demo-run-env.sh"
demo_run_env stress-demo "$build" "$work"

busy=()
stop() {
    for pid in "${busy[@]}"; do kill "$pid" 2>/dev/null; done
    wait 2>/dev/null
    [ "${TW_STRESS_KEEP:-0}" = 1 ] || rm -rf "$work"
}
trap stop EXIT
for ((core = 0; core < $(nproc); ++core)); do
    (while :; do :; done) &
    busy+=($!)
done

# run_one N: one run in run-N; prints its verdict line.
run_one() {
    local dir=$work/run-$1 start end status
    mkdir -p "$dir/data"
    "$build/bin/tw_make_demo_game" "$dir/game" --frames "$frames" --fps 60 --progress 0 >/dev/null || return 1
    start=$(date +%s.%N)
    (cd "$dir" && XDG_DATA_HOME=$dir/data "$root/tests/support/run_on_own_x_server.sh" \
        "$build/bin/tarnwick" --use-cwd >"$dir/out.txt" 2>&1)
    status=$?
    end=$(date +%s.%N)
    local verdict=ok
    if [ "$status" -ne 0 ] || ! grep -q "Finished after $frames frames" "$dir/out.txt" ||
        grep -q "\[Validation\]" "$dir/out.txt"; then
        verdict=FAILED
    fi
    local stalls
    stalls=$(grep -c "completed no frame" "$dir/out.txt")
    printf 'run %2d: %s, exit %d, %.1f s, %d stall report(s)\n' "$1" "$verdict" "$status" \
        "$(echo "$end - $start" | bc)" "$stalls"
    [ "$verdict" = ok ]
}

failed=0
begin=$(date +%s)
for ((first = 1; first <= runs; first += parallel)); do
    pids=()
    for ((n = first; n < first + parallel && n <= runs; ++n)); do
        run_one "$n" &
        pids+=($!)
    done
    for pid in "${pids[@]}"; do wait "$pid" || failed=$((failed + 1)); done
done
echo "stress-demo: $((runs - failed)) of $runs runs ended well in $(($(date +%s) - begin)) s" \
    "($(find "$MESA_SHADER_CACHE_DIR" -type f | wc -l) shader cache files)"
if [ "$failed" -ne 0 ]; then
    grep -h "completed no frame\|\[Validation\]" "$work"/run-*/out.txt | sort | uniq -c | head -20
    exit 1
fi
