#!/usr/bin/env bash
# Runs every test: the sanitizer builds (ASan + UBSan over the native suite,
# ThreadSanitizer over the threaded output tests), a short fuzzing run, and
# then the whole native suite through CTest (the end-to-end tests drive the
# Windows executables under Wine), so that the output ends with CTest's summary.
# Exits non-zero when any part fails.
set -uo pipefail
build=$1
jobs=${2:-$(nproc)}
root=$(cd "$(dirname "$0")/.." && pwd)
status=0

echo "== sanitizer builds"
bash "$root/tools/sanitize.sh" "$(dirname "$build")/sanitize" all "$jobs" || status=1

echo "== fuzzing for ${FUZZ_SECONDS:-30} s"
FUZZ_BUILD="$(dirname "$build")/fuzz" bash "$root/fuzz/run.sh" "${FUZZ_SECONDS:-30}" || status=1

echo "== test suite"
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 900 || status=1
exit $status
