#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test twice: once as built for users and
# once under AddressSanitizer + UndefinedBehaviorSanitizer. Any failure or sanitizer report fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"

runtime=$(mktemp -d)
chmod 700 "$runtime"
export XDG_RUNTIME_DIR=$runtime
export QT_QPA_PLATFORM=offscreen

echo "== build and test"
"$root/scripts/build.sh" build -DTESSALY_SANITIZE=OFF
(cd "$root/build" && ctest --output-on-failure -j "$(nproc)" --timeout 600)

echo "== Debian package: build, lintian, install, check, remove"
"$root/scripts/package-check.sh" "$root/build"

echo "== build and test with sanitizers"
"$root/scripts/build.sh" build-asan -DTESSALY_SANITIZE=ON -DTESSALY_BENCH=OFF
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$root/scripts/lsan.supp:print_suppressions=0
(cd "$root/build-asan" && ctest --output-on-failure -j "$(nproc)" --timeout 900)
echo "== all tests passed"
