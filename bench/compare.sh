#!/usr/bin/env bash
# Side by side: tessaly-cli's whole-file commands against `cat FILE > /dev/null` and against the
# peer tools of the field, on one cached stream of about 1 GB made from the bundled sample.
# Not a test: run it by hand on a quiet machine.
#
#   bench/compare.sh [BUILD_DIR] [RUNS]
#
# BUILD_DIR defaults to build/ (its bin/tessaly-cli and bin/Tavrin.qvl are timed); RUNS (default
# 5) rounds run every command once each, in turn, so that the machine's other work falls on all
# of them alike. The stream is made once with ffmpeg (the sample looped with continuous
# counters, timestamps and clock) and kept in $TESSALY_COMPARE_DIR (default
# ${TMPDIR:-/tmp}/tessaly-compare) for the next run; SIZE_MB (default 1024) sets its size.
# Prints the median time of each command, its throughput, its share of cat's throughput and its
# speed against its peer, and the peak memory of its first run.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
runs=${2:-5}
cli=$build/bin/tessaly-cli
work=${TESSALY_COMPARE_DIR:-${TMPDIR:-/tmp}/tessaly-compare}
size_mb=${SIZE_MB:-1024}
sample=$root/samples/g01_h264_aac_spts.ts

for tool in ffmpeg ffprobe /usr/bin/time; do
  command -v "$tool" > /dev/null || { echo "compare.sh: $tool is missing (apt-get install ffmpeg time)" >&2; exit 2; }
done
[ -x "$cli" ] || { echo "compare.sh: no $cli; build first" >&2; exit 2; }

mkdir -p "$work"
stream=$work/stream-${size_mb}mb.ts
if [ ! -s "$stream" ]; then
  loops=$(( size_mb * 1048576 / $(stat -c %s "$sample") ))
  echo "making $stream ($loops loops of the sample)..."
  ffmpeg -v error -y -stream_loop "$loops" -i "$sample" -map 0 -c copy -f mpegts "$stream.part"
  mv "$stream.part" "$stream"
fi
bytes=$(stat -c %s "$stream")
out=$work/out
mkdir -p "$out"
trap 'rm -rf "$out"' EXIT

# name | command line (the stream's PIDs as ffmpeg writes them: video 0x100, audio 0x101)
names=(cat validate extract-pids extract-program demux-es dump stats ffmpeg-copy ffprobe-packets)
command_of() {
  case $1 in
    cat) echo "cat '$stream'" ;;
    validate) echo "'$cli' validate '$stream'" ;;
    extract-pids) echo "'$cli' extract-pids '$stream' --pid 0x100 --pid 0x101 -o '$out/pids.ts' --force" ;;
    extract-program) echo "'$cli' extract-program '$stream' --program 1 -o '$out/program.ts' --force" ;;
    demux-es) echo "'$cli' demux '$stream' --es -o '$out/es.ts' --force" ;;
    dump) echo "'$cli' dump '$stream' -o '$out/dump.txt' --force" ;;
    stats) echo "'$cli' stats '$stream'" ;;
    ffmpeg-copy) echo "ffmpeg -v error -y -i '$stream' -map 0:v -c copy -f h264 '$out/v.h264' -map 0:a -c copy -f adts '$out/a.aac'" ;;
    ffprobe-packets) echo "ffprobe -v error -show_packets '$stream'" ;;
  esac
}

# Warm the page cache: every command then reads a cached file.
cat "$stream" > /dev/null

declare -A times rss
for ((run = 1; run <= runs; run++)); do
  for name in "${names[@]}"; do
    cmd=$(command_of "$name")
    start=$(date +%s%N)
    if [ "$run" = 1 ]; then
      /usr/bin/time -f %M -o "$out/rss" bash -c "$cmd" > /dev/null 2>&1 || true
      rss[$name]=$(tail -1 "$out/rss")
    else
      bash -c "$cmd" > /dev/null 2>&1 || true
    fi
    end=$(date +%s%N)
    times[$name]="${times[$name]:-} $(( (end - start) / 1000 ))"
    rm -f "$out"/*.ts "$out"/*.\$* "$out"/dump.txt "$out"/v.h264 "$out"/a.aac
  done
  echo "run $run of $runs done" >&2
done

median() { tr ' ' '\n' | grep . | sort -n | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }
declare -A med
for name in "${names[@]}"; do med[$name]=$(echo "${times[$name]}" | median); done

peer_of() {
  case $1 in
    demux-es) echo ffmpeg-copy ;;
    validate|dump|stats) echo ffprobe-packets ;;
    *) echo "" ;;
  esac
}

printf '%s: %d bytes, %d runs, medians (cached)\n' "$stream" "$bytes" "$runs"
printf '%-16s %9s %10s %9s %22s %10s\n' command seconds MB/s "of cat" "against peer" "peak RSS"
for name in "${names[@]}"; do
  us=${med[$name]}
  peer=$(peer_of "$name")
  vs=""
  [ -n "$peer" ] && vs=$(awk -v a="${med[$peer]}" -v b="$us" -v p="$peer" 'BEGIN {printf "%.1fx %s", a / b, p}')
  awk -v us="$us" -v bytes="$bytes" -v cat="${med[cat]}" -v name="$name" -v vs="$vs" -v rss="${rss[$name]}" \
    'BEGIN {printf "%-16s %9.3f %10.0f %8.0f%% %22s %7.1f MiB\n", name, us / 1e6, bytes / us, 100 * cat / us, vs, rss / 1024}'
done
