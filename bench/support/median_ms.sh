# Sourced by the bench scripts.
# Median wall time of a whole process over eleven runs, in milliseconds.
median_ms() {
    local times=()
    for _ in $(seq 1 11); do
        local t0 t1
        t0=$(date +%s%N)
        "$@" >/dev/null 2>&1
        t1=$(date +%s%N)
        times+=($(( (t1 - t0) / 1000000 )))
    done
    printf '%s\n' "${times[@]}" | sort -n | sed -n 6p
}

# "min/median/max" of the numbers given.
spread_of() {
    printf '%s\n' "$@" | sort -n |
        awk '{a[NR] = $1} END {printf "%d/%d/%d", a[1], a[int((NR + 1) / 2)], a[NR]}'
}

# Least, median and most wall time over eleven runs, in milliseconds: "min/median/max".
spread_ms() {
    local times=()
    for _ in $(seq 1 11); do
        local t0 t1
        t0=$(date +%s%N)
        "$@" >/dev/null 2>&1
        t1=$(date +%s%N)
        times+=($(( (t1 - t0) / 1000000 )))
    done
    spread_of "${times[@]}"
}

# Time from the launch to the program's "frame drawn" trace in one run, in milliseconds.
# Leaves out the exit, which a whole run counts and a user does not wait for.
frame_ms() {
    local ms
    ms=$(QN_BENCH_T0=$(date +%s%N) "$@" 2>&1 >/dev/null |
        awk '/ ms frame drawn$/ {printf "%d", $2 + 0.5}')
    [ -n "$ms" ] || { echo "no frame drawn: $*" >&2; return 1; }
    echo "$ms"
}

# Least, median and most time to the "frame drawn" trace over eleven runs, in
# milliseconds: "min/median/max".
spread_frame_ms() {
    local times=() ms
    for _ in $(seq 1 11); do
        ms=$(frame_ms "$@") || return 1
        times+=("$ms")
    done
    spread_of "${times[@]}"
}

# The same for a program and a reference run in turn, eleven runs of each, so that the
# machine's drift over a long bench is the same for both: "min/median/max REFMEDIAN".
# Each counted run follows a run of the reference: one more, not counted, takes what the
# program's exit leaves the machine doing (a run right after it was 6 ms slower). Each is
# one command line, split on blanks.
paired_frame_ms() { # COMMAND REFERENCE
    local own=() ref=() ms
    for _ in $(seq 1 11); do
        frame_ms $2 >/dev/null || return 1
        ms=$(frame_ms $2) || return 1
        ref+=("$ms")
        ms=$(frame_ms $1) || return 1
        own+=("$ms")
    done
    echo "$(spread_of "${own[@]}") $(spread_of "${ref[@]}" | cut -d/ -f2)"
}
