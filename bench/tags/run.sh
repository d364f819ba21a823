#!/usr/bin/env bash
# The tag lists with 5,000 and 20,000 tags: the tag chooser, the sidebar (what the start
# of the program spends on its tags) and the timeline's tag menu. Needs a
# build configured with -DQN_BUILD_BENCH=ON (Release for figures that mean something);
# runs offscreen.
set -euo pipefail
build=${1:-build}
bin=$build/bin/qn_bench_tags
export QT_QPA_PLATFORM=offscreen
for n in 5000 20000; do
    "$bin" chooser $n 2>/dev/null
    "$bin" sidebar $n 2>/dev/null
    "$bin" menu $n 2>/dev/null
done
