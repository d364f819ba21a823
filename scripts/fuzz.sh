#!/usr/bin/env bash
# A longer fuzzing run of the parsers and decoders: builds the fuzz targets of
# tests/fuzz with libFuzzer, ASan and UBSan in a build folder of their own and
# runs each for SECONDS (default 300), seeded from the committed corpus and
# reproducers. New inputs go to <build>/fuzz-runs/<target>/corpus, crashes to
# <build>/fuzz-runs/<target>/artifacts; the committed corpus is never changed.
#
#   scripts/fuzz.sh [SECONDS] [TARGET ...]     (targets: codec text_fold day_keys
#                                               settings settings_file layout
#                                               locale_names sync_wire sync_records
#                                               backup_json backup_zip image_convert)
# QN_FUZZ_BUILD_DIR sets the build folder (default build-fuzz), QN_JOBS the jobs.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${QN_FUZZ_BUILD_DIR:-$root/build-fuzz}
jobs=${QN_JOBS:-4}
seconds=${1:-300}
[ $# -gt 0 ] && shift
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(codec text_fold day_keys settings settings_file layout locale_names sync_wire sync_records backup_json backup_zip image_convert)

if [ ! -f "$build/CMakeCache.txt" ]; then
    CC=clang-19 CXX=clang++-19 cmake -S "$root" -B "$build" -G Ninja \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQN_FUZZ=ON -DQN_TEST_ROOMS=fuzz >/dev/null
fi
cmake --build "$build" -j"$jobs" --target "${targets[@]/#/fuzz_}"

failed=0
for t in "${targets[@]}"; do
    run=$build/fuzz-runs/$t
    mkdir -p "$run/corpus" "$run/artifacts"
    inputs=("$root/tests/fuzz/corpus/$t")
    [ -d "$root/tests/fuzz/reproducers/$t" ] && inputs+=("$root/tests/fuzz/reproducers/$t")
    # The image converter's limits allow a few MiB a decode: any one allocation far
    # beyond that is a decoder past the bound.
    extra=()
    [ "$t" = image_convert ] && extra=(-malloc_limit_mb=64)
    echo "fuzz: $t for ${seconds}s"
    if ! QT_QPA_PLATFORM=offscreen "$build/tests/fuzz/fuzz_$t" "$run/corpus" "${inputs[@]}" \
        -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
        -artifact_prefix="$run/artifacts/" -print_final_stats=1 "${extra[@]}"; then
        echo "fuzz: $t found a failure; its input is in $run/artifacts" >&2
        failed=1
    fi
done
exit $failed
