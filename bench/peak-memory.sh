#!/usr/bin/env bash
# Peak memory (maximum resident set size) of tessaly-cli's whole-file commands on a sparse file
# of SIZE_GB gigabytes that holds the bundled sample's packets every 256 MiB and zeros (a hole)
# between them. Not a test: the figures should not grow with SIZE_GB.
#
#   bench/peak-memory.sh SIZE_GB [BUILD_DIR]
#
# The file is made in ${TMPDIR:-/tmp} and removed at the end.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
size_gb=${1:?usage: bench/peak-memory.sh SIZE_GB [BUILD_DIR]}
build=${2:-$root/build}
cli=$build/bin/tessaly-cli
sample=$root/samples/g01_h264_aac_spts.ts
work=$(mktemp -d "${TMPDIR:-/tmp}/tessaly-memory.XXXXXX")
trap 'rm -rf "$work"' EXIT
sparse=$work/sparse-${size_gb}gb.ts

# Copies of the sample at packet boundaries every 256 MiB; the file ends with a last copy.
size=$(( size_gb * 1073741824 ))
step=$(( 268435456 / 188 * 188 ))
truncate -s 0 "$sparse"
for ((at = 0; at < size; at += step)); do
  dd if="$sample" of="$sparse" bs=1M oflag=seek_bytes seek="$at" conv=notrunc status=none
done

printf '%s: %s bytes\n' "$sparse" "$(stat -c %s "$sparse")"
printf '%-16s %9s %12s\n' command seconds "peak RSS"
run() {
  local name=$1
  shift
  local start end
  start=$(date +%s%N)
  /usr/bin/time -f %M -o "$work/rss" "$@" > /dev/null 2>&1 || true
  end=$(date +%s%N)
  awk -v name="$name" -v us=$(( (end - start) / 1000 )) -v kb="$(tail -1 "$work/rss")" \
    'BEGIN {printf "%-16s %9.2f %8.1f MiB\n", name, us / 1e6, kb / 1024}'
  rm -f "$work"/out*
}
run validate "$cli" validate "$sparse"
run extract-pids "$cli" extract-pids "$sparse" --pid 0x100 --pid 0x101 -o "$work/out.ts"
run extract-program "$cli" extract-program "$sparse" --program 1 -o "$work/out.ts"
run demux-es "$cli" demux "$sparse" --es -o "$work/out.ts"
run dump "$cli" dump "$sparse" -o "$work/out.txt"
run stats "$cli" stats "$sparse"
