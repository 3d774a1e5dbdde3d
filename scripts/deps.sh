#!/usr/bin/env bash
# Installs the Debian packages the launcher and its tests need, when missing.
set -euo pipefail

packages=(build-essential cmake pkg-config libsdl2-dev libpng-dev libgtest-dev libbenchmark-dev libx11-dev
          xvfb xdotool x11-utils imagemagick clang-format-16 clang-tidy-16)
packages+=(dosbox)                      # kvydos runs DOS programs in it
packages+=(clang-16 libclang-rt-16-dev) # the fuzz targets: clang 16 with libFuzzer
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq "${missing[@]}" </dev/null
