#!/usr/bin/env bash
# Photo adds, each case in a process of its own so that its peak memory is its own.
# Needs a build configured with -DQN_BUILD_BENCH=ON. QN_BENCH_PHOTOS keeps the
# generated camera photos between runs (a temporary folder otherwise).
set -euo pipefail
build=${1:-build}
bench=$build/bench/photos/photos_bench
if [ -z "${QN_BENCH_PHOTOS:-}" ]; then
    QN_BENCH_PHOTOS=$(mktemp -d)
    trap 'rm -rf "$QN_BENCH_PHOTOS"' EXIT
fi
export QN_BENCH_PHOTOS
for kind in jpeg heic; do
    for photos in 1 10; do
        for case in AddPhotosAtOnce ConvertOneAfterAnother; do
            "$bench" --benchmark_filter="^BM_$case/$kind/$photos/" 2>/dev/null | grep '^BM_'
        done
    done
done
