#!/usr/bin/env bash
# install_test.sh BUILD_DIR SOURCE_DIR VERSION [package]
# With "package", the Debian package is built and unpacked into a throwaway root
# instead of installing with cmake.
set -euo pipefail
build=$1
source=$2
version=$3
mode=${4:-install}
# --version prints the build number beside the version, as the about dialog does.
build_number=${QN_BUILD_NUMBER:?QN_BUILD_NUMBER is not set}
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

if [ "$mode" = package ]; then
    (cd "$work" && cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/deb" >"$work/cpack.log" 2>&1) ||
        fail "cpack failed: $(cat "$work/cpack.log")"
    deb=$(ls "$work"/deb/quillnest_"$version"_*.deb) || fail "no package: $(ls "$work/deb")"
    dpkg-deb -I "$deb" >"$work/control" || fail "dpkg-deb cannot read $deb"
    grep -q "^ Package: quillnest$" "$work/control" || fail "the package is not named quillnest"
    grep -q "^ Version: $version$" "$work/control" || fail "the package is not version $version"
    grep -q "^ Depends:.*qt6-qpa-plugins" "$work/control" || fail "the package misses Qt's plug-ins"
    grep -q "^ Depends:.*libqt6widgets6" "$work/control" || fail "the package misses its libraries"
    # Qt's own translations give the key names; the image format plug-ins read WebP and TIFF.
    grep -q "^ Depends:.*qt6-translations-l10n" "$work/control" || fail "the package misses Qt's translations"
    grep -q "^ Depends:.*qt6-image-formats-plugins" "$work/control" ||
        fail "the package misses the image format plug-ins"
    grep -Eq "^ Maintainer: [^<]+ <[^@ ]+@[^> ]+>$" "$work/control" || fail "the maintainer has no address"
    dpkg-deb -e "$deb" "$work/scripts"
    # The private libraries are found through the run path; ldconfig has nothing to do.
    if grep -rl ldconfig "$work/scripts"; then
        fail "a maintainer script calls ldconfig"
    fi
    grep -qx "/etc/pam.d/quillnest" "$work/scripts/conffiles" || fail "the PAM service is no conffile"
    dpkg-deb -x "$deb" "$work/root"
    prefix=$work/root/usr
    etc=$work/root/etc
    doc=$prefix/share/doc/quillnest
    [ -s "$doc/copyright" ] || fail "no copyright file"
    head -1 "$doc/copyright" | grep -q "^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$" ||
        fail "the copyright file is not in the machine-readable format"
    zcat "$doc/changelog.gz" >"$work/changelog" || fail "no changelog"
    head -1 "$work/changelog" | grep -q "^quillnest ($version) " || fail "the changelog does not start at $version"
else
    prefix=$work/prefix
    etc=$prefix/etc
    cmake --install "$build" --prefix "$prefix" --strip >"$work/install.log" ||
        fail "cmake --install failed: $(cat "$work/install.log")"
fi

# The app lock's own PAM service: the system's authentication and account stacks.
pam=$etc/pam.d/quillnest
[ -s "$pam" ] || fail "no PAM service at $pam"
[ "$(grep -v '^#' "$pam" | grep -v '^$')" = "$(printf '@include common-auth\n@include common-account')" ] ||
    fail "the PAM service holds: $(cat "$pam")"

# The manual page is compressed and renders without a warning.
man_page=$prefix/share/man/man1/quillnest.1.gz
[ -s "$man_page" ] || fail "no manual page"
LC_ALL=C MANWIDTH=80 man --warnings -l "$man_page" >"$work/man.txt" 2>"$work/man.log" || fail "man -l failed: $(cat "$work/man.log")"
[ ! -s "$work/man.log" ] || fail "the manual page warns: $(cat "$work/man.log")"
for section in NAME SYNOPSIS ENVIRONMENT FILES BUGS; do
    grep -q "^$section" "$work/man.txt" || fail "the manual page has no $section"
done
grep -q -- "--version" "$work/man.txt" || fail "the manual page does not name --version"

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
# The entry speaks every language of the program, from its catalogues.
for lang in de eo es fi fr it ja nl pl pt pt_BR ru tr uk; do
    grep -q "^Comment\[$lang\]=." "$share/applications/$id.desktop" || fail "the entry has no $lang comment"
    grep -q "^Keywords\[$lang\]=.*;$" "$share/applications/$id.desktop" || fail "the entry has no $lang keywords"
    grep -q "<summary xml:lang=\"$lang\">." "$share/metainfo/$id.metainfo.xml" || fail "the metainfo has no $lang summary"
    grep -q "<p xml:lang=\"$lang\">." "$share/metainfo/$id.metainfo.xml" || fail "the metainfo has no $lang description"
done
# A German user searching the menu for "Tagebuch" finds it.
grep -q "^Keywords\[de\]=Tagebuch;" "$share/applications/$id.desktop" || fail "the German keywords miss Tagebuch"

# Nothing installed points back into the build or the sources.
for f in $bin $libs; do
    if strings "$f" | grep -qF -e "$(realpath "$build")" -e "$(realpath "$source")"; then
        fail "$f names a path of the build: $(strings "$f" | grep -F -e "$build" -e "$source" | head -3)"
    fi
done

[ "$("$bin" --version)" = "Quillnest $version ($build_number)" ] || fail "--version says $("$bin" --version)"

# The installed program starts for a user with fresh folders, finds App and serves its
# reopen socket; a SIGTERM ends it cleanly. LD_BIND_NOW makes the loader resolve every
# symbol of the program and its libraries at load, so one missing anywhere ends it.
home=$work/home
mkdir -p "$home/config" "$home/data" "$home/run" "$home/cache"
chmod 0700 "$home/run"
env -i PATH=/usr/bin:/bin HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \
    XDG_RUNTIME_DIR="$home/run" XDG_CACHE_HOME="$home/cache" QT_QPA_PLATFORM=offscreen LD_BIND_NOW=1 \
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
if grep -E "symbol lookup error|undefined symbol|Cannot load library" "$work/run.log"; then
    fail "the installed program left symbols unresolved"
fi
echo "install test ($mode): ok"
