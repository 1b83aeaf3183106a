# Sourced by the scripts that start the demo game by hand (stress-demo.sh,
# shader-variants.sh): checks that the build holds the programs they run and
# sets the environment of a validated run with an empty shader cache under
# $work.
#
#   demo_run_env <script name> <build folder> <work folder>
demo_run_env() {
    local name=$1 build=$2 work=$3 program
    for program in tarnwick tw_make_demo_game; do
        if [ ! -x "$build/bin/$program" ]; then
            echo "$name: $build/bin/$program is missing: build first (scripts/build.sh)" >&2
            rm -rf "$work"
            exit 2
        fi
    done
    export MESA_SHADER_CACHE_DIR=$work/shader-cache # empty: a fresh machine's first runs
    export SDL_AUDIODRIVER=dummy TARNWICK_NO_MESSAGE_BOXES=1 TARNWICK_GPU_VALIDATION=1 LIBGL_ALWAYS_SOFTWARE=1
    export VK_ICD_FILENAMES=${VK_ICD_FILENAMES:-/usr/share/vulkan/icd.d/lvp_icd.x86_64.json}
    export VK_DRIVER_FILES=$VK_ICD_FILENAMES
    export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$work/runtime}
    mkdir -p "$XDG_RUNTIME_DIR" "$MESA_SHADER_CACHE_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
}
