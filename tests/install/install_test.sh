#!/usr/bin/env bash
# install_test.sh BUILD_DIR SOURCE_DIR VERSION
set -euo pipefail
build=$1
source=$2
version=$3
id=com.ostrowerk.Quillnest
work=$(mktemp -d)
pid=
cleanup() {
    [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "install test: $*" >&2
    exit 1
}

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" --strip >"$work/install.log" ||
    fail "cmake --install failed: $(cat "$work/install.log")"

bin=$prefix/bin/quillnest
share=$prefix/share
expected=("$bin" "$share/applications/$id.desktop" "$share/metainfo/$id.metainfo.xml"
    "$share/icons/hicolor/scalable/apps/$id.svg")
for size in 16 24 32 48 64 128 256 512; do
    expected+=("$share/icons/hicolor/${size}x${size}/apps/$id.png")
done
for f in "${expected[@]}"; do
    [ -s "$f" ] || fail "missing $f"
done
libs=$(find "$prefix" -name 'libquillnest-*.so')
[ "$(echo "$libs" | wc -l)" -eq 2 ] || fail "expected App and the engine, found: $libs"

# Every PNG is the size its folder says.
for size in 16 24 32 48 64 128 256 512; do
    png=$share/icons/hicolor/${size}x${size}/apps/$id.png
    got=$(identify -format '%wx%h' "$png")
    [ "$got" = "${size}x${size}" ] || fail "$png is $got"
done

desktop-file-validate "$share/applications/$id.desktop" || fail "desktop-file-validate refused the entry"
appstreamcli validate --no-net "$share/metainfo/$id.metainfo.xml" >"$work/appstream.log" ||
    fail "appstreamcli refused the metainfo: $(cat "$work/appstream.log")"
grep -q "<release version=\"$version\"" "$share/metainfo/$id.metainfo.xml" ||
    fail "the metainfo does not name version $version"
grep -qx "Icon=$id" "$share/applications/$id.desktop" || fail "the entry names another icon"
grep -qx "Exec=quillnest" "$share/applications/$id.desktop" || fail "the entry starts another program"

# Nothing installed points back into the build or the sources.
for f in $bin $libs; do
    if strings "$f" | grep -qF -e "$(realpath "$build")" -e "$(realpath "$source")"; then
        fail "$f names a path of the build: $(strings "$f" | grep -F -e "$build" -e "$source" | head -3)"
    fi
done

[ "$("$bin" --version)" = "Quillnest $version" ] || fail "--version says $("$bin" --version)"

# The installed program starts for a user with fresh folders, finds App and serves its
# reopen socket; a SIGTERM ends it cleanly.
home=$work/home
mkdir -p "$home/config" "$home/data" "$home/run" "$home/cache"
chmod 0700 "$home/run"
env -i PATH=/usr/bin:/bin HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \
    XDG_RUNTIME_DIR="$home/run" XDG_CACHE_HOME="$home/cache" QT_QPA_PLATFORM=offscreen \
    "$bin" >"$work/run.log" 2>&1 &
pid=$!
for _ in $(seq 1 200); do
    if compgen -G "$home/run/quillnest-*.socket" >/dev/null && [ -e "$home/data/Quillnest/quillnest.sqlite" ]; then
        break
    fi
    kill -0 "$pid" 2>/dev/null || fail "the installed program ended: $(cat "$work/run.log")"
    sleep 0.1
done
[ -e "$home/data/Quillnest/quillnest.sqlite" ] || fail "the installed program made no journal: $(cat "$work/run.log")"
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
pid=
[ "$status" -eq 0 ] || fail "the installed program ended with $status: $(cat "$work/run.log")"
echo "install test: ok"
