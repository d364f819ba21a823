#!/usr/bin/env bash
# Set-up for a Debian 12 machine: installs what is missing, gathers the fonts,
# configures and builds. "run" then starts Quillnest; "test" runs the tests and
# clang-tidy (scripts/tidy.sh);
# "dev" builds the developer variant into build-dev/ and starts it; "package" builds
# the Debian package. "test" also builds the developer variant with the sanitizers
# into build-san/ and runs the whole-process tests on it, and the store's unit binaries,
# each whole in one process.
# Safe to run again: every step skips what is already done.
set -euo pipefail

mode=${1:-build}
case "$mode" in
build | run | test | dev | package) ;;
*)
    echo "usage: scripts/setup.sh [build|run|test|dev|package]" >&2
    exit 2
    ;;
esac
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${QN_BUILD_DIR:-$root/build}
# The developer variant: developer configuration and test doubles, driven by
# build-dev/bin/qn-dev; "test" runs its whole-process tests too.
devbuild=${QN_DEV_BUILD_DIR:-$root/build-dev}
# The developer variant again with AddressSanitizer and UndefinedBehaviorSanitizer;
# "test" runs the whole-process tests on it as well.
sanbuild=${QN_SAN_BUILD_DIR:-$root/build-san}
jobs=${QN_JOBS:-$(nproc)}

packages=(
    build-essential clang-19 clang-format-19 clang-tidy-19 cmake ninja-build pkg-config ca-certificates python3
    libgtest-dev libgmock-dev libbenchmark-dev
    qt6-base-dev qt6-svg-dev qt6-websockets-dev qt6-httpserver-dev qt6-image-formats-plugins
    qcoro-qt6-dev qtkeychain-qt6-dev libsecret-1-0
    libsqlite3-dev sqlite3 libicu-dev libzip-dev libheif-dev nlohmann-json3-dev
    dbus gnome-keyring xvfb xauth imagemagick libclang-rt-19-dev llvm-19 libpam0g-dev libpam-wrapper
    fonts-noto-core fonts-noto-extra fonts-noto-cjk fonts-noto-color-emoji fonts-manrope
    qt6-translations-l10n desktop-file-utils appstream trayer lintian man-db xdotool
)

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
# npm comes with some Node.js builds; Debian's own package only when there is none.
if ! command -v npm >/dev/null 2>&1; then
    missing+=(nodejs npm)
fi
if [ ${#missing[@]} -gt 0 ]; then
    echo "setup: installing ${missing[*]}"
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Copies a file only when it differs, so an unchanged font rebuilds nothing.
put() {
    cmp -s "$1" "$2" || install -m 0644 "$1" "$2"
}

# Fonts: copied into a build's assets and compiled in as resources, never committed.
gather_fonts() {
    local fonts=$1/component_qn/assets/fonts
    mkdir -p "$fonts"
    for w in Regular Medium SemiBold Bold; do
        put "/usr/share/fonts/truetype/noto/NotoSans-$w.ttf" "$fonts/NotoSans-$w.ttf"
        put "/usr/share/fonts/truetype/manrope/Manrope-$w.ttf" "$fonts/Manrope-$w.ttf"
    done
    python3 "$root/scripts/ofl_from_copyright.py" /usr/share/doc/fonts-noto-core/copyright "$licence"
    put "$licence" "$fonts/OFL.txt"
    python3 "$root/scripts/ofl_from_copyright.py" /usr/share/doc/fonts-manrope/copyright "$licence"
    put "$licence" "$fonts/OFL-Manrope.txt"

    local plex=$1/_deps/plex-sans
    if [ ! -f "$plex/package/fonts/complete/woff2/IBMPlexSans-Bold.woff2" ]; then
        rm -rf "$plex" && mkdir -p "$plex"
        (cd "$plex" && npm pack --silent @ibm/plex-sans@2.0.0 >/dev/null && tar xzf ibm-plex-sans-*.tgz)
    fi
    for w in Regular Medium SemiBold Bold; do
        put "$plex/package/fonts/complete/woff2/IBMPlexSans-$w.woff2" "$fonts/IBMPlexSans-$w.woff2"
    done
    put "$plex/package/LICENSE.txt" "$fonts/OFL-IBMPlexSans.txt"
}
licence=$(mktemp)
trap 'rm -f "$licence"' EXIT

# Clang 19 builds the coroutine code correctly; CI turns every warning into an error.
# The status lines are dropped, warnings and errors are shown.
configure=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang-19
    -DCMAKE_CXX_COMPILER=clang++-19)
if [ "${CI:-}" = "true" ]; then
    configure+=(-DQN_WERROR=ON)
fi
# The developer variant has no unit tests of its own: they run in the main build.
# Its folder and any further options come as arguments.
build_dev() {
    local folder=${1:-$devbuild}
    shift || true
    gather_fonts "$folder"
    CC=clang-19 CXX=clang++-19 cmake -S "$root" -B "$folder" "${configure[@]}" -DQN_DEV_CONFIG=ON \
        -DQN_TEST_BUILD=ON -DQN_BUILD_TESTS=OFF "$@" 2>&1 | { grep -v '^-- ' || true; }
    cmake --build "$folder" -j"$jobs"
}

if [ "$mode" = dev ]; then
    build_dev
    exec "$devbuild/bin/quillnest"
fi

gather_fonts "$build"
CC=clang-19 CXX=clang++-19 cmake -S "$root" -B "$build" "${configure[@]}" 2>&1 | { grep -v '^-- ' || true; }
cmake --build "$build" -j"$jobs"

case "$mode" in
run)
    exec "$build/bin/quillnest"
    ;;
test)
    # A private session bus for the tests that need one; no display is needed. Then
    # the developer build's whole-process tests, each under its own X server.
    status=0
    (cd "$build" && dbus-run-session -- ctest -j"$jobs" --output-on-failure --timeout 300) || status=$?
    # The coroutine rules of .clang-tidy over the project's sources.
    bash "$root/scripts/tidy.sh" "$build" || status=$?
    build_dev
    (cd "$devbuild" && dbus-run-session -- ctest -j"$jobs" --output-on-failure --timeout 300) || status=$?
    # The same cases on the sanitizer build; a sanitizer report fails the run, and
    # whole_process_sanitizer_reports prints it. No --timeout: its tests carry their own.
    build_dev "$sanbuild" -DQN_SANITIZE=ON
    (cd "$sanbuild" && dbus-run-session -- ctest -j"$jobs" --output-on-failure) || status=$?
    exit "$status"
    ;;
package)
    # The Debian package of the program, as build/quillnest_VERSION_ARCH.deb.
    (cd "$build" && cpack -G DEB)
    ;;
build) ;;
esac
