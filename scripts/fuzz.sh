#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, AddressSanitizer and UndefinedBehaviorSanitizer, and
# runs them one after the other, each from its corpus seeded with the shared fixtures (in the
# target's own input form, see fuzz/seeds.py) and its regression inputs (tests/data/fuzz/), with
# the dictionary fuzz/tessaly.dict. Findings (crash-*, leak-*, timeout-*, oom-*) are written to
# build-fuzz/findings/; a line per target (executions, coverage edges, time) ends the run and
# is kept in build-fuzz/summary.txt. For a night: ./scripts/fuzz.sh --runs 10000000
#   ./scripts/fuzz.sh [--time SECONDS] [--runs N] [--jobs J] [TARGET...]
#   ./scripts/fuzz.sh SECONDS [TARGET...]          (as --time)
# Each target stops at whichever limit comes first (default: 60 seconds each).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
all=(fuzz_sections fuzz_descriptors fuzz_pes fuzz_es fuzz_filter fuzz_demux fuzz_tr101290 fuzz_scan
     fuzz_dvbtext fuzz_scte35 fuzz_tables fuzz_reports fuzz_hexsave fuzz_browse fuzz_dump
     fuzz_analyser)
limit=()
targets=()
while (($#)); do
  case $1 in
    --time) limit+=(-max_total_time="$2"); shift 2 ;;
    --runs) limit+=(-runs="$2"); shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    -h|--help) sed -n '2,10p' "$0"; exit 0 ;;
    [0-9]*) limit+=(-max_total_time="$1"); shift ;;
    *) targets+=("$1"); shift ;;
  esac
done
((${#limit[@]})) || limit=(-max_total_time=60)
((${#targets[@]})) || targets=("${all[@]}")

"$root/scripts/setup.sh"
command -v clang++ >/dev/null || {
  [[ $(id -u) -eq 0 ]] || sudo_cmd=sudo
  ${sudo_cmd:-} apt-get install -y -qq --no-install-recommends clang
}
build="$root/build-fuzz"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
  -DTESSALY_FUZZ=ON -DTESSALY_SANITIZE=ON -DTESSALY_TESTS=OFF -DTESSALY_BENCH=OFF > /dev/null
cmake --build "$build" -j "${jobs:-$(nproc)}" --target "${targets[@]}"

fixtures=${TESSALY_FIXTURES:-$root/../shared/fixtures}
seeds="$build/seeds"
rm -rf "$seeds"
[[ -d $fixtures ]] && python3 "$root/fuzz/seeds.py" "$seeds" "$fixtures"
mkdir -p "$build/findings"

# Inputs kept small enough that each target runs thousands of them a second.
max_len() {
  case $1 in
    fuzz_browse|fuzz_dump|fuzz_analyser) echo 65536 ;;
    fuzz_sections|fuzz_filter|fuzz_demux|fuzz_scan|fuzz_tr101290|fuzz_tables) echo 16384 ;;
    *) echo 4096 ;;
  esac
}

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
summary="$build/summary.txt"
: > "$summary"
status=0
for target in "${targets[@]}"; do
  corpus="$build/corpus/$target"
  mkdir -p "$corpus" "$seeds/$target"
  regressions="$root/tests/data/fuzz/$target"
  [[ -d $regressions ]] || regressions=
  log="$build/findings/$target.log"
  echo "== $target ${limit[*]}"
  start=$(date +%s)
  rc=0
  "$build/bin/$target" "$corpus" "$seeds/$target" ${regressions:+"$regressions"} "${limit[@]}" \
    -dict="$root/fuzz/tessaly.dict" -max_len="$(max_len "$target")" -timeout=10 \
    -artifact_prefix="$build/findings/$target-" -print_final_stats=1 > "$log" 2>&1 || rc=$?
  seconds=$(($(date +%s) - start))
  runs=$(awk '/stat::number_of_executed_units/ {print $NF}' "$log" | tail -n 1)
  edges=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1 | awk '{print $2}')
  line="$target executions=${runs:-?} cov=${edges:-?} seconds=$seconds"
  ((rc == 0)) || { line+=" FAILED (see $log)"; status=1; tail -n 40 "$log"; }
  echo "$line" | tee -a "$summary"
done
echo "== summary"
cat "$summary"
exit $status
