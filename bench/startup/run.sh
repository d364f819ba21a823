#!/usr/bin/env bash
# Times process start → first frame and → journal ready, with an empty journal and
# with 100,000 entries, beside a bare Qt window. Needs a display (Xvfb is fine) and
# a build configured with -DQN_BUILD_BENCH=ON.
set -euo pipefail
build=${1:-build}
bin=$build/bin/qn_bench_startup
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config

empty=$work/empty
mkdir -p "$empty"
XDG_DATA_HOME=$empty "$bin" ready
full=$work/full
mkdir -p "$full"
XDG_DATA_HOME=$full "$bin" ready
sqlite3 "$full/Quillnest/quillnest.sqlite" <<'SQL'
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000)
INSERT INTO entry_model (uid, entry_at, day_key, title, content, prompt_text, mood, search_text,
                         created_at, updated_at, hlc)
SELECT printf('%032x', i), 1700000000 + i * 3600, date(1700000000 + i * 3600, 'unixepoch'),
       'Entry ' || i, 'Some words about the day, number ' || i || '. ' || hex(randomblob(60)),
       NULL, 1 + i % 5, 'entry ' || i, 1700000000, 1700000000,
       printf('%013d-0000-%032x', 1700000000000 + i, 0)
FROM n;
SQL

source "$(dirname "${BASH_SOURCE[0]}")/../support/median_ms.sh"

echo "bare window, first frame: $(median_ms "$bin" bare) ms"
echo "empty journal, first frame: $(XDG_DATA_HOME=$empty median_ms "$bin" first-frame) ms"
echo "empty journal, ready: $(XDG_DATA_HOME=$empty median_ms "$bin" ready) ms"
echo "100,000 entries, first frame: $(XDG_DATA_HOME=$full median_ms "$bin" first-frame) ms"
echo "100,000 entries, ready: $(XDG_DATA_HOME=$full median_ms "$bin" ready) ms"
