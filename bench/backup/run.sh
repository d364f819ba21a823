#!/usr/bin/env bash
# Backup figures: the program's export and import of a generated journal as whole
# processes, beside zip and unzip of the same files in the same run, with each one's
# wall time and peak resident memory (/usr/bin/time). Needs a build configured with
# -DQN_BUILD_BENCH=ON. ENTRIES, PHOTOS and TEXT (characters an entry) set the journal;
# the defaults are 100,000 entries with 1,000 photos of 300 kB. WORK names a folder with
# room for the journal twice over and the archive (a temporary folder otherwise).
set -euo pipefail
build=${1:-build}
bench=$build/bin/qn_bench_backup
entries=${ENTRIES:-100000}
photos=${PHOTOS:-1000}
text=${TEXT:-1500}
work=${WORK:-$(mktemp -d)}
mkdir -p "$work/tmp"
export TMPDIR=$work/tmp
trap 'rm -rf "$work/source" "$work/restored" "$work/files" "$work/backup.zip" "$work/zip.zip" "$work/tmp"' EXIT

timed() {
    local label=$1
    shift
    /usr/bin/time -f "$label: %e s wall, peak RSS %M KiB" "$@"
}

"$bench" make "$work/source" "$entries" "$photos" "$text"
timed "export (the program)" "$bench" export "$work/source" "$work/backup.zip"
mkdir "$work/files"
(cd "$work/files" && timed "unzip of the archive" unzip -q ../backup.zip)
(cd "$work/files" && timed "zip -r -n .jpg of the same files" zip -q -r -n .jpg ../zip.zip .)
timed "import (the program, preview and import)" "$bench" import "$work/backup.zip" "$work/restored"
"$bench" compare "$work/source" "$work/restored"
