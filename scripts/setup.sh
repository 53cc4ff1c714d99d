#!/usr/bin/env bash
# Installs what Ravlen needs from Debian's packages (only what is missing), then configures and builds
# it into build/. Safe to run again: an up-to-date build costs a few seconds.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${RAVLEN_BUILD_DIR:-$root/build}

packages=(build-essential cmake ninja-build pkg-config qt6-base-dev qt6-base-dev-tools libgl-dev
          libxkbcommon-dev fonts-liberation2 xdg-utils qt6-translations-l10n libsodium-dev)
packages+=("$@")

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -qq
    $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

cmake -S "$root" -B "$build" -G Ninja ${RAVLEN_CMAKE_ARGS:-}
cmake --build "$build"
