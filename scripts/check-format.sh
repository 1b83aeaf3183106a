#!/usr/bin/env bash
# Fails when a C++ source or header of the project is not formatted as
# .clang-format says. Generated headers are left out. Prints the files that
# differ; `clang-format -i <file>` formats one.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
# Generated tables: written by tools, never by hand.
generated='/static_pipeline_cache_data\.h$'
report=$(git ls-files -z -co --exclude-standard '*.cpp' '*.h' | grep -z -v -E "$generated" |
    xargs -0 -r -n 40 -P "$(nproc)" clang-format --dry-run 2>&1 | grep -E '^[^ ]+:[0-9]+:[0-9]+: warning' |
    cut -d: -f1 | sort -u || true)
if [ -n "$report" ]; then
    printf 'Not formatted (clang-format -i <file> formats one):\n' >&2
    printf '  %s\n' $report >&2
    exit 1
fi
