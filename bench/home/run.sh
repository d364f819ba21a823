#!/usr/bin/env bash
# Home window figures with a generated 100,000-entry journal, beside the bare first
# frame and the store's raw queries. Needs a display (Xvfb is fine) and a build
# configured with -DQN_BUILD_BENCH=ON (Release for figures that mean something).
set -euo pipefail
build=${1:-build}
bin=$build/bin
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/run
mkdir -p "$XDG_CONFIG_HOME/Quillnest" "$XDG_RUNTIME_DIR" "$work/data/Quillnest"
chmod 700 "$XDG_RUNTIME_DIR"
printf '[General]\nhome_view=timeline\n' > "$XDG_CONFIG_HOME/Quillnest/Quillnest.conf"
"$bin/qn_make_journal" "$work/data/Quillnest" 100000 >/dev/null

source "$(dirname "${BASH_SOURCE[0]}")/../support/median_ms.sh"

echo "bare window, first frame: $(median_ms "$bin/qn_bench_startup" bare) ms"
echo "100,000 entries, process start → first timeline page painted: $(XDG_DATA_HOME=$work/data median_ms "$bin/qn_bench_home" first-page) ms"
cp -r "$work/data/Quillnest" "$work/scroll"
"$bin/qn_bench_home" scroll "$work/scroll" 2>/dev/null
"$bin/qn_bench_home" search "$work/scroll" 2>/dev/null
for loaded in 1000 all; do
    echo "refresh after a save, $loaded entries loaded:"
    "$bin/qn_bench_home" refresh "$work/scroll" "$loaded" 2>/dev/null
done
if [ -x "$bin/queries_bench" ]; then
    "$bin/queries_bench" --benchmark_filter='(FirstPage|NextPage|SearchCommon|SearchRare|DayIndex)_.*/100000' 2>/dev/null
fi
