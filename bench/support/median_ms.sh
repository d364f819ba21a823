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
