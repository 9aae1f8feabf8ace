#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build and test Tessaly (as root, or through sudo).
set -euo pipefail

packages=(cmake ninja-build g++ pkg-config ccache libgtest-dev libgmock-dev libbenchmark-dev
          qt6-base-dev qt6-charts-dev libqt6opengl6-dev nlohmann-json3-dev
          xvfb xauth ffmpeg libdvbpsi-dev poppler-utils time
          python3 dpkg-dev help2man librsvg2-bin lintian desktop-file-utils xmltv-util)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
