#!/usr/bin/env bash
# Builds Tessaly and opens the bundled sample stream; without a display, prints what the
# command line knows of the sample instead.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" build -DTESSALY_SANITIZE=OFF
sample="$root/samples/g01_h264_aac_spts.ts"
if [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]]; then
  exec "$root/build/bin/Tessaly" "$sample"
fi
echo "No display: showing the sample through the command line."
exec "$root/build/bin/tessaly-cli" info "$sample"
