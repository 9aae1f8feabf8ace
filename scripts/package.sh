#!/usr/bin/env bash
# Builds Tessaly and its Debian package, build/package/tessaly_<version>_<arch>.deb, and prints
# the package's path. Install it with: sudo apt-get install ./build/package/tessaly_*.deb
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$(basename "$build")" -DTESSALY_SANITIZE=OFF
rm -f "$build"/package/tessaly_*.deb
(cd "$build" && cpack -G DEB > /dev/null)
ls "$build"/package/tessaly_*.deb
