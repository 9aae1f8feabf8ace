#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, AddressSanitizer and UndefinedBehaviorSanitizer, and
# runs each for SECONDS (default 60) from a corpus seeded with the small shared fixtures.
# Findings (crash-*, leak-*, timeout-*) are written to build-fuzz/findings/. Not part of CI.
#   ./scripts/fuzz.sh [SECONDS] [TARGET...]     targets: fuzz_browse fuzz_dump fuzz_analyser
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
shift || true
targets=("$@")
((${#targets[@]})) || targets=(fuzz_browse fuzz_dump fuzz_analyser)

"$root/scripts/setup.sh"
command -v clang++ >/dev/null || {
  [[ $(id -u) -eq 0 ]] || sudo_cmd=sudo
  ${sudo_cmd:-} apt-get install -y -qq --no-install-recommends clang
}

build="$root/build-fuzz"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DTESSALY_FUZZ=ON -DTESSALY_SANITIZE=ON -DTESSALY_TESTS=OFF -DTESSALY_BENCH=OFF > /dev/null
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}" tessaly-cli

# Seeds in the fuzzers' own form: a byte choosing the packet length, a byte of junk length, then
# the file. Only files the command line takes for a stream, with junk the form can express.
fixtures=${TESSALY_FIXTURES:-$root/../shared/fixtures}
seeds="$build/seeds"
mkdir -p "$seeds" "$build/findings"
if [[ -d $fixtures ]]; then
  while IFS= read -r file; do
    info=$("$build/bin/tessaly-cli" info "$file" 2>/dev/null) || continue
    length=$(awk '/^packet_length:/ {print $2}' <<<"$info")
    junk=$(awk '/^junk_length:/ {print $2}' <<<"$info")
    case $length in 188) code=0 ;; 192) code=1 ;; 204) code=2 ;; *) continue ;; esac
    ((junk < 64)) || continue
    { printf "\\x$(printf %02x "$code")\\x$(printf %02x "$junk")"; cat "$file"; } \
      > "$seeds/$(basename "$file")"
  done < <(find "$fixtures" -type f -size -64k ! -name '*.md' ! -name '*.txt' ! -name '*.xml')
fi

export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
for target in "${targets[@]}"; do
  corpus="$build/corpus/$target"
  mkdir -p "$corpus"
  echo "== $target for ${seconds}s"
  "$build/bin/$target" "$corpus" "$seeds" -max_total_time="$seconds" -max_len=65536 \
    -artifact_prefix="$build/findings/$target-" -print_final_stats=1 2>&1 | tail -n 30
done
