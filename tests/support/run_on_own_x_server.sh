#!/bin/sh
# Runs a command on a fresh Xvfb server of its own and returns its exit code.
#
#   run_on_own_x_server.sh [--screen WxHxD] command [args...]
#
# The server picks its own free display number and tells it through
# -displayfd, so many of these can start at once (a parallel CTest run)
# without two commands ever landing on one server.
set -eu
screen=1280x720x24
if [ "${1:-}" = "--screen" ]; then
    screen=$2
    shift 2
fi
dir=$(mktemp -d "${TMPDIR:-/tmp}/tw-x.XXXXXX")
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$dir/display" 2>"$dir/log" &
server=$!
stop() {
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
    rm -rf "$dir"
}
trap stop EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
tries=0
while ! grep -q '[0-9]' "$dir/display" 2>/dev/null; do
    if ! kill -0 "$server" 2>/dev/null; then
        echo "run_on_own_x_server: Xvfb did not start:" >&2
        cat "$dir/log" >&2
        exit 125
    fi
    tries=$((tries + 1))
    if [ "$tries" -gt 400 ]; then
        echo "run_on_own_x_server: Xvfb gave no display in 20 s" >&2
        exit 125
    fi
    sleep 0.05
done
DISPLAY=":$(tr -dc 0-9 <"$dir/display")"
export DISPLAY
status=0
"$@" || status=$?
exit "$status"
