#!/usr/bin/env bash
# The frame-loop benchmark: start-up, steady frames and memory of the real
# program on the demo game, as ratios against baselines of the same run.
# Every run goes through the preloaded Vulkan call counter
# (vk_call_counter.cpp) on an X server of its own (a bare Xvfb, no window
# manager), with lavapipe, validation off, one shader cache for the whole
# benchmark (warmed by a first run) and one user folder, so that every timed
# run of the program is a second run that finds its pipeline_cache.bin.
#
#   bench/gpu/frame_loop_bench.sh [build folder] [program build folder]
#
# The build folder (default build/RelWithDebInfo) gives the counter and the
# bare program; the program build folder (default the same) the tarnwick and
# tw_make_demo_game measured, so that another tree's program can be measured
# with the same tools.
#
# Prints, each with its target:
#   start-up: exec -> first present of the program's second run against the
#             bare SDL2 + Vulkan program (tw_bare_first_present), the two
#             alternating, TW_FRAME_LOOP_ROUNDS (5) rounds; min/median/max
#             of each and the ratio of the medians (target <= 3)
#   steady:   swap chains made in a 120-frame full-screen run, and swap
#             chains, queue idle waits and Vulkan objects created after its
#             tenth present (target 0)
#   memory:   resident set of a 600-frame run after its last present against
#             after as many presents as the 120-frame run made (target <= 1.1)
# The load average is printed with the figures: on a shared machine only the
# ratios mean anything. Exit code 0 when every target was met.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
tools=$(cd "${1:-$root/build/RelWithDebInfo}" && pwd)
build=$(cd "${2:-$tools}" && pwd)
rounds=${TW_FRAME_LOOP_ROUNDS:-5}
for program in "$build/bin/tarnwick" "$build/bin/tw_make_demo_game" "$tools/bin/tw_bare_first_present" \
    "$tools/bin/libtw_vk_call_counter.so"; do
    if [ ! -e "$program" ]; then
        echo "frame_loop_bench: $program is missing: build first" >&2
        exit 2
    fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/tw-frame-loop.XXXXXX")
trap '[ "${TW_FRAME_LOOP_KEEP:-0}" = 1 ] || rm -rf "$work"' EXIT
export MESA_SHADER_CACHE_DIR=$work/shader-cache
export SDL_AUDIODRIVER=dummy TARNWICK_NO_MESSAGE_BOXES=1
export VK_ICD_FILENAMES=${VK_ICD_FILENAMES:-/usr/share/vulkan/icd.d/lvp_icd.x86_64.json}
export VK_DRIVER_FILES=$VK_ICD_FILENAMES
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$work/runtime}
export XDG_DATA_HOME=$work/data
mkdir -p "$XDG_RUNTIME_DIR" "$MESA_SHADER_CACHE_DIR" "$XDG_DATA_HOME" && chmod 700 "$XDG_RUNTIME_DIR"
counter=$tools/bin/libtw_vk_call_counter.so

# make_game <run folder> <frames>: the demo in <run folder>/game, where a run
# started in <run folder> finds it
make_game() {
    "$build/bin/tw_make_demo_game" "$1/game" --frames "$2" --fps 60 --progress 0 >/dev/null || exit 1
}
make_game "$work/run120" 120
make_game "$work/run600" 600

# run <name> <folder or -> <command...>: one counted run; figures in $work/<name>.counts
run() {
    local name=$1 dir=$2
    shift 2
    local cwd=$work
    [ "$dir" != - ] && cwd=$dir
    (cd "$cwd" && "$root/tests/support/run_on_own_x_server.sh" \
        env TW_VK_COUNTS_OUT="$work/$name.counts" LD_PRELOAD="$counter" "$@" >"$work/$name.log" 2>&1)
    local status=$?
    if [ "$status" -ne 0 ] || [ ! -s "$work/$name.counts" ]; then
        echo "frame_loop_bench: run $name failed (exit $status); its output:" >&2
        tail -20 "$work/$name.log" >&2
        exit 1
    fi
}
figure() { awk -v key="$2" '$1 == key { print $2 }' "$work/$1.counts"; }
stats() { sort -n | awk '{ v[NR] = $1 } END { printf "%.0f/%.0f/%.0f", v[1], v[int((NR + 1) / 2)], v[NR] }'; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
# The first run fills the shader cache and writes pipeline_cache.bin.
TW_VK_STEADY_FROM=10 run first "$work/run120" "$build/bin/tarnwick" --use-cwd
failed=0

# Start-up.
: >"$work/bare.ms"
: >"$work/program.ms"
for ((r = 1; r <= rounds; ++r)); do
    run "bare$r" - "$tools/bin/tw_bare_first_present"
    figure "bare$r" first_present_ms_since_exec >>"$work/bare.ms"
    TW_VK_STEADY_FROM=10 run "second$r" "$work/run120" "$build/bin/tarnwick" --use-cwd
    figure "second$r" first_present_ms_since_exec >>"$work/program.ms"
done
bare=$(median <"$work/bare.ms")
program=$(median <"$work/program.ms")
ratio=$(awk -v a="$program" -v b="$bare" 'BEGIN { printf "%.2f", a / b }')
echo "start-up, exec -> first present (min/median/max ms over $rounds rounds): program second run $(stats <"$work/program.ms"), bare SDL2 + Vulkan $(stats <"$work/bare.ms"); ratio of medians $ratio (target <= 3)"
awk -v r="$ratio" 'BEGIN { exit !(r <= 3) }' || failed=1

# Steady frames of a full-screen 120-frame run (the last second run): the
# first swap chain is made for the window as created, the second when it
# goes full screen; none after that.
swapchains=$(figure "second$rounds" vkCreateSwapchainKHR)
steadySwapchains=$(figure "second$rounds" steady.vkCreateSwapchainKHR)
idle=$(figure "second$rounds" steady.vkQueueWaitIdle)
presents=$(figure "second$rounds" vkQueuePresentKHR)
created=$(awk '$1 ~ /^steady\.vk(Create|Allocate)/ && $2 != 0 { printf "%s%s %s", sep, substr($1, 8), $2; sep = ", " }' \
    "$work/second$rounds.counts")
echo "steady frames (full screen, bare X server, 120 frames, $presents presents): swap chains made $swapchains, $steadySwapchains after present 10 (target 0); after present 10: queue idle waits $idle, Vulkan objects created: ${created:-none} (target 0)"
[ "$steadySwapchains" = 0 ] && [ "$idle" = 0 ] && [ -z "$created" ] || failed=1

# Memory: a 600-frame run, its resident set after as many presents as the
# 120-frame run made against after its last.
TW_VK_STEADY_FROM=10 TW_VK_RSS_AT=$presents run long "$work/run600" "$build/bin/tarnwick" --use-cwd
early=$(figure long "rss_kib.$presents")
late=$(figure long rss_kib.last)
growth=$(awk -v a="$late" -v b="$early" 'BEGIN { printf "%.3f", a / b }')
echo "memory: resident after 120 frames ($presents presents) $((early / 1024)) MiB, after 600 frames ($(figure long vkQueuePresentKHR) presents) $((late / 1024)) MiB; ratio $growth (target <= 1.1)"
awk -v r="$growth" 'BEGIN { exit !(r <= 1.1) }' || failed=1
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
exit "$failed"
