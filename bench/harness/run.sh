#!/usr/bin/env bash
# Runs the developer harness's "bench" command against generated journals of 1,000 and
# 100,000 entries and prints its figures, and times process start to the first full
# frame (the timeline's rows drawn) beside a bare Qt main window.
#   bench/harness/run.sh [BUILD_DIR] [DEV_BUILD_DIR]
# BUILD_DIR is configured with -DQN_BUILD_BENCH=ON (for qn_make_timeline_journal and
# qn_bench_startup), DEV_BUILD_DIR is the developer build (scripts/setup.sh dev).
# Needs Xvfb; QN_BENCH_SIZES overrides the journal sizes.
set -euo pipefail
build=$(realpath "${1:-build}")
dev=$(realpath "${2:-${QN_DEV_BUILD_DIR:-build-dev}}")
sizes=${QN_BENCH_SIZES:-"1000 100000"}
make_journal=$build/bench/store/qn_make_timeline_journal
bare=$build/bin/qn_bench_startup
for f in "$make_journal" "$bare" "$dev/bin/quillnest" "$dev/bin/qn-dev"; do
    [ -x "$f" ] || { echo "bench: $f is missing (build it first)" >&2; exit 2; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
here=$(dirname "$(realpath "${BASH_SOURCE[0]}")")

if [ -z "${QN_BENCH_UNDER_XVFB:-}" ]; then
    exec env QN_BENCH_UNDER_XVFB=1 dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1000x24" \
        "$0" "$build" "$dev"
fi

for size in $sizes; do
    journals=$work/journals/$size
    mkdir -p "$journals"
    "$make_journal" "$journals" "$size" >/dev/null
    # One entry long enough for the typing scenario, as a long journal entry would be.
    python3 - "$journals/quillnest.sqlite" <<'PY'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
text = " ".join(["Hoje escrevi muito sobre o dia"] * 800)
db.execute("UPDATE entry_model SET content = ? WHERE id = (SELECT max(id) FROM entry_model)", (text,))
db.commit()
PY
    python3 "$here/bench_run.py" "$dev/bin" "$journals/quillnest.sqlite" "$size" "$work/run-$size"
done

source "$here/../support/median_ms.sh"
echo "bare Qt main window, process start to first frame and exit (median of 11): $(median_ms "$bare" bare) ms"
