#!/usr/bin/env bash
# Peak memory (maximum resident set) and time of every whole-file command of tessaly-cli over
# sparse files of several sizes that hold a short real capture at the start of every GiB and
# zeros (holes, no disk space) in between. Memory must stay flat whatever the file's size.
#
# usage: bench/sparse-memory.sh CLI_DIR CAPTURE.ts WORK_DIR [SIZE_GIB...]
#   CLI_DIR    the folder of tessaly-cli and Tavrin.qvl (e.g. build/bin)
#   CAPTURE.ts a short real capture written every GiB
#   WORK_DIR   where the sparse files and the outputs go (same file system is fine: no space used)
#   SIZE_GIB   file sizes in GiB (default: 1 20 100)
# Prints one row per command and size: peak RSS in MiB and elapsed seconds.
set -euo pipefail

cli_dir=$1
capture=$2
work=$3
shift 3
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1 20 100)
cli="$cli_dir/tessaly-cli"
mkdir -p "$work"

make_sparse() {
    local file=$1 gib=$2
    rm -f "$file"
    for ((i = 0; i < gib; i++)); do
        dd if="$capture" of="$file" bs=1M seek=$((i * 1024)) conv=notrunc status=none
    done
    truncate -s "${gib}G" "$file"
}

# A fresh settings folder: the validator runs with every check on (its defaults).
export XDG_CONFIG_HOME
XDG_CONFIG_HOME=$(mktemp -d)
trap 'rm -rf "$XDG_CONFIG_HOME"' EXIT

measure() {
    local label=$1 gib=$2
    shift 2
    local log="$work/time.log"
    /usr/bin/time -v -o "$log" "$@" >/dev/null 2>"$work/stderr.log" || true
    local rss elapsed
    rss=$(awk -F: '/Maximum resident set size/ {print $2}' "$log")
    elapsed=$(awk '/Elapsed \(wall clock\)/ {print $NF}' "$log")
    printf '%-18s %6s GiB  %8.1f MiB  %10s\n' "$label" "$gib" "$(echo "$rss / 1024" | bc -l)" \
        "$elapsed"
}

# The capture's first PID with PES payload and its first program, for the commands that take one.
read -r pid program < <("$cli" stats "$capture" --json | python3 -c '
import json, sys
o = json.load(sys.stdin)
print(next(p["pid"] for p in o["pids"] if p["pes"]), o["programs"][0]["program_number"])')
printf '%-18s %10s  %12s  %10s\n' command size "peak RSS" elapsed
for gib in "${sizes[@]}"; do
    file="$work/sparse_${gib}g.ts"
    make_sparse "$file" "$gib"
    out="$work/out"
    rm -rf "$out" && mkdir -p "$out"
    measure "validate" "$gib" "$cli" validate "$file" --module "$cli_dir/Tavrin.qvl"
    measure "stats" "$gib" "$cli" stats "$file"
    measure "extract-pids" "$gib" "$cli" extract-pids "$file" --pid "$pid" -o /dev/null --force
    measure "extract-program" "$gib" "$cli" extract-program "$file" --program "$program" -o /dev/null --force
    measure "demux --pes" "$gib" "$cli" demux "$file" --pes -o "$out/pes.ts" --force
    measure "demux --es" "$gib" "$cli" demux "$file" --es -o "$out/es.ts" --force
    measure "demux --es --pid" "$gib" "$cli" demux "$file" --es --pid "$pid" -o /dev/null --force
    measure "dump" "$gib" "$cli" dump "$file" -o /dev/null --force
    rm -rf "$out" "$file"
done
