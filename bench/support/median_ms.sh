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
    printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR] = $1} END {printf "%d/%d/%d", a[1], a[6], a[NR]}'
}

# Least, median and most time from the launch to the program's "frame drawn" trace over
# eleven runs, in milliseconds: "min/median/max". Leaves out the exit, which a whole run
# counts and a user does not wait for.
spread_frame_ms() {
    local times=()
    for _ in $(seq 1 11); do
        local ms
        ms=$(QN_BENCH_T0=$(date +%s%N) "$@" 2>&1 >/dev/null |
            awk '/ ms frame drawn$/ {printf "%d", $2 + 0.5}')
        [ -n "$ms" ] || { echo "no frame drawn: $*" >&2; return 1; }
        times+=("$ms")
    done
    printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR] = $1} END {printf "%d/%d/%d", a[1], a[6], a[NR]}'
}
