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
# Filter changes with the most and the least used tag.
common=$(sqlite3 "$work/scroll/quillnest.sqlite" "SELECT tag_id FROM entry_tag_model GROUP BY tag_id ORDER BY count(*) DESC LIMIT 1")
rare=$(sqlite3 "$work/scroll/quillnest.sqlite" "SELECT tag_id FROM entry_tag_model GROUP BY tag_id ORDER BY count(*) ASC LIMIT 1")
"$bin/qn_bench_home" filter "$work/scroll" "$common" "$rare" 2>/dev/null
# A sync pull's burst (transactions of 100) and an import's (one transaction), over the
# first page and over every entry loaded; each run adds its entries to the copy.
for loaded in 0 all; do
    cp -r "$work/data/Quillnest" "$work/burst"
    echo "sync burst, $loaded entries loaded:"
    "$bin/qn_bench_home" burst "$work/burst" 5000 100 "$loaded" 2>/dev/null
    echo "import, $loaded entries loaded:"
    "$bin/qn_bench_home" burst "$work/burst" 20000 20000 "$loaded" 2>/dev/null
    rm -rf "$work/burst"
done
if [ -x "$bin/queries_bench" ]; then
    "$bin/queries_bench" --benchmark_filter='(FirstPage|NextPage|SearchCommon|SearchRare|DayIndex)_.*/100000' 2>/dev/null
fi
