#!/usr/bin/env bash
# lintian_test.sh BUILD_DIR
# Debian's package checker on the built package: no error and no warning. The
# informational tags may stay: the hardening ones ask for build flags that only
# dpkg-buildflags sets, and the spelling one reads German words as English.
# Without lintian on the machine the test is skipped (exit 77).
set -euo pipefail
build=$1
command -v lintian >/dev/null 2>&1 || {
    echo "lintian is not installed"
    exit 77
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/deb" >"$work/cpack.log" 2>&1) || {
    echo "lintian test: cpack failed: $(cat "$work/cpack.log")" >&2
    exit 1
}
deb=$(ls "$work"/deb/quillnest_*.deb)
# Every tag is printed; only errors and warnings fail. No override is shipped.
status=0
lintian --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 || status=$?
grep -v "running with root privileges" "$work/lintian.log" || true
if [ "$status" -ne 0 ] || grep -Eq "^[EW]: " "$work/lintian.log"; then
    echo "lintian test: lintian reports errors or warnings on $(basename "$deb")" >&2
    exit 1
fi
echo "lintian test: ok"
