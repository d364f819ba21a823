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
