#!/usr/bin/env bash
# Runs every test: the sanitizer builds (ASan + UBSan over the native suite,
# ThreadSanitizer over the threaded output tests), a short fuzzing run, and
# then the whole native suite through CTest (the end-to-end tests drive the
# Windows executables under Wine).
# The first two stages write their output to logs in the build tree and print
# only a short summary (the names of failing tests, the sanitizer's one-line
# reports); the main suite shows each failure's output, so a failure is shown
# once. A summary of the stages ends the output, with each skipped test and its
# reason and each file the layout check found unformatted. Exits non-zero when
# any part fails.
#   tools/run-tests.sh NATIVE_BUILD [JOBS]
set -uo pipefail
build=$1
jobs=${2:-$(nproc)}
root=$(cd "$(dirname "$0")/.." && pwd)
logs=$(dirname "$build")
passed=0 failed=0
stages=()

# counts LOG: adds the figures of every CTest summary line in LOG to the totals
# and sets summary to them as "N tests, M failed" (one entry per CTest run).
counts() {
  local line total bad
  summary=""
  while read -r line; do
    total=${line##* out of } bad=$(sed -E 's/.* ([0-9]+) tests? failed.*/\1/' <<<"$line")
    passed=$((passed + total - bad)) failed=$((failed + bad))
    summary+="${summary:+; }$total tests, $bad failed"
  done < <(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$1")
}

# failures LOG: the names of the failing tests and the sanitizers' and
# compilers' one-line reports in LOG.
failures() {
  sed -n '/The following tests FAILED:/,/^Errors while running CTest/p' "$1" | grep -E '^\s+[0-9]+ - ' |
    sed -E 's/^\s+/  failed: /'
  grep -hE 'SUMMARY: [A-Za-z]+Sanitizer|runtime error:|: error:|^sanitize: .*failed' "$1" | sort -u | head -n 20 |
    sed 's/^/  /'
}

echo "== sanitizer builds (output in $logs/sanitize.log)"
if bash "$root/tools/sanitize.sh" "$logs/sanitize" all "$jobs" >"$logs/sanitize.log" 2>&1; then
  counts "$logs/sanitize.log"
  echo "sanitizers: clean ($summary)"
  stages+=("sanitizers (ASan + UBSan; TSan): passed, $summary")
else
  counts "$logs/sanitize.log"
  echo "sanitizers: FAILED (${summary:-no test run}); the details are in $logs/sanitize.log"
  failures "$logs/sanitize.log"
  [ -n "$summary" ] || failed=$((failed + 1))
  stages+=("sanitizers (ASan + UBSan; TSan): FAILED, ${summary:-the build failed}")
fi

fuzz_seconds=${FUZZ_SECONDS:-30}
echo "== fuzzing for $fuzz_seconds s (output in $logs/fuzz.log)"
if FUZZ_BUILD="$logs/fuzz" bash "$root/fuzz/run.sh" "$fuzz_seconds" >"$logs/fuzz.log" 2>&1; then
  runs=$(grep -m1 -oE 'stat::number_of_executed_units: [0-9]+' "$logs/fuzz.log" | grep -oE '[0-9]+$')
  echo "fuzzing: ${runs:-?} inputs played, no findings"
  stages+=("fuzzing $fuzz_seconds s: passed, ${runs:-?} inputs")
  passed=$((passed + 1))
else
  echo "fuzzing: FAILED; the details are in $logs/fuzz.log"
  grep -E '^fuzz: |SUMMARY: |^==[0-9]+==ERROR' "$logs/fuzz.log" | tail -n 5 | sed 's/^/  /'
  stages+=("fuzzing $fuzz_seconds s: FAILED")
  failed=$((failed + 1))
fi

echo "== test suite"
ctest --test-dir "$build" --output-on-failure --progress -j "$jobs" --timeout 900 2>&1 | tee "$logs/ctest.log"
suite_status=${PIPESTATUS[0]}
counts "$logs/ctest.log"
if [ "$suite_status" -eq 0 ]; then
  stages+=("test suite: passed, $summary")
else
  [ -n "$summary" ] || failed=$((failed + 1))
  stages+=("test suite: FAILED, ${summary:-CTest did not run}")
fi

echo
echo "== summary"
printf '  %s\n' "${stages[@]}"
# Each skipped test with its reason, which CTest shows only with -V.
bash "$root/tools/ctest-skips.sh" "$logs/sanitize.log" "$logs"/sanitize/{asan,tsan}/Testing/Temporary/LastTest.log |
  sed 's/^/  skipped in the sanitizer builds: /'
bash "$root/tools/ctest-skips.sh" "$logs/ctest.log" "$build/Testing/Temporary/LastTest.log" | sed 's/^/  skipped: /'
# The layout check names each file that differs and the command that mends it.
grep -E '^format: ' "$logs/ctest.log" | grep -v 'every tracked' | sed 's/^/  /'
echo "tests: $passed passed, $failed failed"
[ "$failed" -eq 0 ] && [ "$suite_status" -eq 0 ]
