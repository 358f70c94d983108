#!/usr/bin/env bash
# Installs every Debian package the project builds, runs and tests with. Idempotent: packages that
# are already present are skipped, and apt is not touched at all when nothing is missing.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config git
    libsdl2-dev libxcb1-dev libx11-dev libepoxy-dev libpng-dev libopenal-dev
    libbox2d-dev liblua5.1-0-dev zlib1g-dev libvorbis-dev libogg-dev
    libfreetype-dev fonts-dejavu-core
    libgl1-mesa-dri libegl-mesa0 libgl-dev mesa-utils
    libgtest-dev libgmock-dev libbenchmark-dev libpolyclipping-dev
    clang libclang-rt-dev lld
    locales-all xvfb xfonts-base
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
