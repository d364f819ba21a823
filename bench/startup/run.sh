#!/usr/bin/env bash
# Times process start → the home window's first full frame (the start view's rows or
# month, the sidebar's tags and the footer's count drawn; and, beside it, the whole run to
# the process's exit) and → the whole day index, in both start views,
# with an empty journal, 100,000 and 1,000,000 entries and 100,000 entries with 20,000
# tags, beside a bare Qt main window (least, median and most of eleven runs); then the
# UI thread's longest event in the five seconds after the full frame; the
# account page's first paint and the UI thread's longest stall while it opens, and the same
# for each home command that opens a dialog (three runs each). First it times the host's
# wait for the App library's load, which comes on top of every start-up figure, and the
# real program as it ships to its first and its settled frame. Needs a
# display (Xvfb is fine) and a build configured with -DQN_BUILD_BENCH=ON. QN_BENCH_SIZES
# overrides the journal sizes; QN_BENCH_JOURNALS keeps the generated journals there for
# the next run.
#   bench/startup/run.sh [BUILD_DIR]
set -euo pipefail
# A desktop session always has a session bus. Without one, the first connection to it forks
# the whole process to look for dbus-launch, the bare window's too, and every thread's
# next writes then fault on pages the fork made shared: the bench runs on a bus of its own.
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && command -v dbus-run-session >/dev/null; then
    exec dbus-run-session -- "$0" "$@"
fi
build=$(realpath "${1:-build}")
bin=$build/bin/qn_bench_startup
make_journal=$build/bench/store/qn_make_timeline_journal
sizes=${QN_BENCH_SIZES:-"0 100000 1000000"}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "${BASH_SOURCE[0]}")/../support/median_ms.sh"

journals=${QN_BENCH_JOURNALS:-$work}
journal() { # NAME SIZE [TAGS]
    local data=$journals/$1
    [ -f "$data/Quillnest/quillnest.sqlite" ] && return 0
    mkdir -p "$data/Quillnest"
    if [ "$2" -gt 0 ]; then
        "$make_journal" "$data/Quillnest" "$2" >/dev/null
    else
        XDG_CONFIG_HOME=$work/config-$1 XDG_DATA_HOME=$data "$bin" ready
    fi
    if [ -n "${3:-}" ]; then
        sqlite3 "$data/Quillnest/quillnest.sqlite" <<SQL
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $3)
INSERT INTO tag_model (uid, name, normalized_name, created_at, hlc)
SELECT printf('%032x', 900000 + i), 'Extra tag ' || i, 'extra tag ' || i, 0, '' FROM n;
SQL
    fi
}

view() { # NAME VIEW MODE
    local config=$work/config-$1-$2
    mkdir -p "$config/Quillnest"
    printf '[General]\nhome_view=%s\n' "$2" >"$config/Quillnest/Quillnest.conf"
    XDG_CONFIG_HOME=$config XDG_DATA_HOME=$journals/$1 ${timing:-spread_frame_ms} "$bin" "$3"
}
median() { echo "$1" | cut -d/ -f2; }

# The host waits for the App library's load between its QApplication and App's start;
# the programs below have App's code built in, so this wait is timed by itself and comes
# on top of their figures. Beside it, the same load begun only after the QApplication.
load_spread() { # WHEN: the wait's and main() → loaded's min/median/max over eleven runs
    local runs
    runs=$(for _ in $(seq 1 11); do
        "$build/bin/qn_bench_load_app" "$build/bin/libquillnest-app.so" "$1" 2>/dev/null
    done)
    for column in 1 2; do
        echo "$runs" | cut -d' ' -f$column | sort -n |
            awk '{a[NR] = $1} END {printf "%.1f/%.1f/%.1f ", a[1], a[6], a[NR]}'
    done
}
echo "App's load as the host does it, the wait / main() to loaded: $(load_spread beside)ms"
echo "begun only after the QApplication: $(load_spread after)ms (min/median/max)"
bare=$(spread_frame_ms "$bin" bare)
bare_run=$(spread_ms "$bin" bare)
echo "bare QMainWindow, first frame: $bare ms, whole run to its exit $bare_run ms (min/median/max)"
# What any text costs by itself: Qt reads every installed font before it draws the first.
bare_text=$(spread_frame_ms "$bin" bare-text)
echo "the same with one line of text in the kit's font, first frame: $bare_text ms ($(echo "scale=2; $(median "$bare_text") / $(median "$bare")" | bc)× at the median)"
# The full frame against the bare window run in turn with it, each after a run of the bare
# window, and against the bare window's figure above.
report() { # NAME LABEL
    for v in calendar timeline; do
        local full run counted paired reference config=$work/config-$1-$v
        mkdir -p "$config/Quillnest"
        printf '[General]\nhome_view=%s\n' "$v" >"$config/Quillnest/Quillnest.conf"
        paired=$(paired_frame_ms "env XDG_CONFIG_HOME=$config XDG_DATA_HOME=$journals/$1 $bin full-frame" "$bin bare")
        full=${paired% *}
        reference=${paired#* }
        run=$(timing=spread_ms view "$1" "$v" full-frame)
        counted=$(view "$1" "$v" counted)
        echo "$2, $v: full frame $full ms ($(echo "scale=2; $(median "$full") / $reference" | bc)× the bare window run in turn, $reference ms at the median; $(echo "scale=2; $(median "$full") / $(median "$bare")" | bc)× the figure above), whole run $run ms ($(echo "scale=2; $(median "$run") / $(median "$bare_run")" | bc)×), whole day index $counted ms"
    done
}
# The real program as it ships, with nothing of the bench built in: its frames are timed
# by a preloaded library. "settled" is its last frame before it went quiet, with the
# footer's counts; against the bare window's first frame.
host_spread() { # NAME VIEW
    local config=$work/host-config-$1-$2 runtime=$work/runtime firsts=() lasts=()
    mkdir -p "$config/Quillnest" "$runtime"
    chmod 700 "$runtime"
    printf '[General]\nhome_view=%s\n' "$2" >"$config/Quillnest/Quillnest.conf"
    for _ in $(seq 1 11); do
        local flushes
        flushes=$(XDG_CONFIG_HOME=$config XDG_DATA_HOME=$journals/$1 XDG_RUNTIME_DIR=$runtime \
            LD_PRELOAD=$build/bin/libqn_flush_trace.so QN_BENCH_T0=$(date +%s%N) \
            timeout 2 "$build/bin/quillnest" 2>&1 >/dev/null | awk '/^flush / {print $2}')
        [ -n "$flushes" ] || { echo "the program drew nothing: $1 $2" >&2; return 1; }
        firsts+=("$(echo "$flushes" | head -1)")
        lasts+=("$(echo "$flushes" | tail -1)")
    done
    for list in "${firsts[*]}" "${lasts[*]}"; do
        printf '%s\n' $list | sort -n | awk '{a[NR] = $1} END {printf "%d/%d/%d ", a[1], a[6], a[NR]}'
    done
}
host_report() { # NAME LABEL
    for v in calendar timeline; do
        local figures settled
        figures=$(host_spread "$1" "$v")
        figures=${figures% }
        settled=$(echo "$figures" | cut -d' ' -f2)
        echo "the program, $2, $v: first frame / settled $figures ms ($(echo "scale=2; $(median "$settled") / $(median "$bare")" | bc)× the bare window at the median)"
    done
}

# The five seconds after the full frame, while the start's later work runs (the editor's
# page, the tags' counts, the search index's build from nothing in an empty cache folder).
settle_report() { # NAME LABEL
    for v in calendar timeline; do
        local config=$work/config-$1-$v cache=$work/settle-cache
        rm -rf "$cache"
        echo "$2, $v: $(XDG_CONFIG_HOME=$config XDG_DATA_HOME=$journals/$1 XDG_CACHE_HOME=$cache \
            "$bin" settle 2>/dev/null | grep '^after the full frame')"
    done
}
for size in $sizes; do
    journal "j$size" "$size"
    report "j$size" "$size entries"
    host_report "j$size" "$size entries"
    settle_report "j$size" "$size entries"
done
journal tags 100000 19800
report tags "100,000 entries, 20,000 tags"
host_report tags "100,000 entries, 20,000 tags"
settle_report tags "100,000 entries, 20,000 tags"
# The account page of the settings, opened over the window with 100,000 entries.
config=$work/config-account
mkdir -p "$config/Quillnest"
for _ in 1 2 3 4 5; do
    XDG_CONFIG_HOME=$config XDG_DATA_HOME=$journals/j100000 "$bin" account 2>/dev/null
done
# Every home command that opens a dialog, over the same window.
for command in about settings accountSettings signIn exportBackup importBackup \
    keyboardShortcuts releaseNotes; do
    for _ in 1 2 3; do
        XDG_CONFIG_HOME=$config XDG_DATA_HOME=$journals/j100000 "$bin" dialog "$command" 2>/dev/null
    done
done
