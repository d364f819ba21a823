#!/usr/bin/env bash
# Runs clang-tidy with the repository's .clang-tidy over the project's own sources,
# using the compile_commands.json of a configured build (default build/). Any finding
# fails the run. Usage: scripts/tidy.sh [build folder]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-${QN_BUILD_DIR:-$root/build}}
jobs=${QN_JOBS:-$(nproc)}
if [ ! -f "$build/compile_commands.json" ]; then
    echo "tidy: no $build/compile_commands.json; configure the build first" >&2
    exit 2
fi
# Generated sources (moc, resources) are left out; the headers they include are not.
rooms='app|core|engine|l10n_runtime|imaging|component_qn|desktop_qn|host|tests|tools|bench'
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
run-clang-tidy-19 -quiet -p "$build" -j "$jobs" "^$root/($rooms)/" >"$log" 2>&1 || status=$?
# A header is reported once per source that includes it, under the path of each room's
# include tree: show each finding once, under its path in the source tree.
grep -E '(warning|error): ' "$log" |
    sed -E "s#^$build/room_includes/[^/]+/source/#$root/#" | sort -u || true
if [ "$status" -ne 0 ]; then
    grep -qE '(warning|error): ' "$log" || cat "$log"
    echo "tidy: clang-tidy found problems" >&2
fi
exit "$status"
