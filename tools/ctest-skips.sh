#!/usr/bin/env bash
# Prints "NAME: REASON" for each test that a CTest run's console output lists as
# skipped, the reason taken from that test's output in CTest's full log
# (Testing/Temporary/LastTest.log of the build tree): a GoogleTest skip's
# message, or else the last line the test printed (a script's skip line, less
# a leading "skip: "). Logs that do not exist are passed over.
#   tools/ctest-skips.sh CONSOLE_LOG FULL_LOG...
set -uo pipefail
console=$1
shift
files=()
for file in "$@"; do [ -f "$file" ] && files+=("$file"); done
[ -f "$console" ] || exit 0
sed -n '/The following tests did not run:/,/^$/p' "$console" | sed -nE 's/^\s*[0-9]+ - (.*) \(Skipped\)$/\1/p' |
  while read -r name; do
    reason="(no output in the full log)"
    if [ ${#files[@]} -gt 0 ]; then
      reason=$(awk -v name="$name" '
        /^[0-9]+\/[0-9]+ Test: / { inTest = substr($0, index($0, "Test: ") + 6) == name; output = 0; next }
        inTest && /^Output:$/ { output = 1; getline; next }
        inTest && output && /^<end of output>$/ { found = 1; exit }
        inTest && output {
          if (/^\[  SKIPPED \]/) { afterSkip = 0 }
          else if (afterSkip && $0 != "") { message = message (message == "" ? "" : " ") $0 }
          if (/: Skipped$/) { afterSkip = 1; gtestSkip = 1 }
          if ($0 != "") last = $0
        }
        END {
          if (!found) print "(no output in the full log)"
          else print (message != "" ? message : gtestSkip ? "(GTEST_SKIP without a message)" : last)
        }' "${files[@]}")
    fi
    echo "$name: ${reason#skip: }"
  done
