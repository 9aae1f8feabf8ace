#!/usr/bin/env bash
# The suite's check of one fuzz target: its seeds made from the fixtures (when there) and its
# regression inputs, replayed through the target built as a plain program.
#   fuzz/replay.sh PROGRAM TARGET FIXTURES SEED_DIR
set -euo pipefail
program=$1 target=$2 fixtures=${TESSALY_FIXTURES:-$3} seeds=$4
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$seeds"
mkdir -p "$seeds/$target"
[[ -d $fixtures ]] && python3 "$here/seeds.py" --only "$target" "$seeds" "$fixtures"
inputs=("$seeds/$target")
[[ -d $here/../tests/data/fuzz/$target ]] && inputs+=("$here/../tests/data/fuzz/$target")
"$program" "${inputs[@]}"
