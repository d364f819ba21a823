#!/usr/bin/env bash
# Set-up for a Debian 12 machine: installs what is missing, gathers the fonts,
# configures and builds. "run" then starts Quillnest; "test" runs the tests.
# Safe to run again: every step skips what is already done.
set -euo pipefail

mode=${1:-build}
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${QN_BUILD_DIR:-$root/build}
jobs=$(nproc)

packages=(
    build-essential cmake ninja-build pkg-config ca-certificates python3
    libgtest-dev libgmock-dev libbenchmark-dev
    qt6-base-dev qt6-svg-dev qt6-websockets-dev qt6-httpserver-dev qt6-image-formats-plugins
    qcoro-qt6-dev qtkeychain-qt6-dev libsecret-1-0
    libsqlite3-dev sqlite3 libicu-dev libzip-dev libheif-dev nlohmann-json3-dev
    dbus gnome-keyring xvfb xauth imagemagick libclang-rt-19-dev
    fonts-noto-core fonts-noto-extra fonts-manrope qt6-translations-l10n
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

# Fonts: copied into the build's assets and compiled in as resources, never committed.
fonts=$build/component_qn/assets/fonts
mkdir -p "$fonts"
for w in Regular Medium SemiBold Bold; do
    install -m 0644 "/usr/share/fonts/truetype/noto/NotoSans-$w.ttf" "$fonts/NotoSans-$w.ttf"
    install -m 0644 "/usr/share/fonts/truetype/manrope/Manrope-$w.ttf" "$fonts/Manrope-$w.ttf"
done
python3 "$root/scripts/ofl_from_copyright.py" /usr/share/doc/fonts-noto-core/copyright "$fonts/OFL.txt"
python3 "$root/scripts/ofl_from_copyright.py" /usr/share/doc/fonts-manrope/copyright "$fonts/OFL-Manrope.txt"

plex=$build/_deps/plex-sans
if [ ! -f "$plex/package/fonts/complete/woff2/IBMPlexSans-Bold.woff2" ]; then
    rm -rf "$plex" && mkdir -p "$plex"
    (cd "$plex" && npm pack --silent @ibm/plex-sans@2.0.0 >/dev/null && tar xzf ibm-plex-sans-*.tgz)
fi
for w in Regular Medium SemiBold Bold; do
    install -m 0644 "$plex/package/fonts/complete/woff2/IBMPlexSans-$w.woff2" "$fonts/IBMPlexSans-$w.woff2"
done
install -m 0644 "$plex/package/LICENSE.txt" "$fonts/OFL-IBMPlexSans.txt"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$jobs"

case "$mode" in
run)
    exec "$build/bin/quillnest"
    ;;
test)
    # A private session bus for the tests that need one; no display is needed.
    cd "$build"
    exec dbus-run-session -- ctest -j"$jobs" --output-on-failure --timeout 300
    ;;
build) ;;
*)
    echo "usage: scripts/setup.sh [build|run|test]" >&2
    exit 2
    ;;
esac
