#!/usr/bin/env bash
# tools/ctest-skips.sh on a real CTest run of a small project: a GoogleTest-style
# skip gives its message (also one of two lines, and none), a script's skip
# gives its last line less "skip: ", a test that passes or fails is not listed,
# nor does the output of a test whose name holds another's count for that one;
# with no full log each skipped test is still named.
#   skip_reasons.sh SOURCE_DIR
set -uo pipefail
source_dir=$1
work=$(mktemp -d /tmp/frostlumen-skips.XXXXXX)
trap 'rm -rf "$work"' EXIT

# Each test prints what GoogleTest prints for a skip, or a script's lines.
cat >"$work/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(skips NONE)
enable_testing()
function(skip_test name text)
  add_test(NAME ${name} COMMAND printf "${text}")
  set_tests_properties(${name} PROPERTIES SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
endfunction()
skip_test(Gtest.WithMessage "[ RUN      ] Gtest.WithMessage\\na_test.cpp:12: Skipped\\nopenmpt123 not installed\\n\\n[  SKIPPED ] Gtest.WithMessage (0 ms)\\n")
skip_test(Gtest.TwoLines "[ RUN      ] Gtest.TwoLines\\nb_test.cpp:3: Skipped\\nfirst half,\\nsecond half\\n[  SKIPPED ] Gtest.TwoLines (0 ms)\\n")
skip_test(Gtest.NoMessage "[ RUN      ] Gtest.NoMessage\\nc_test.cpp:9: Skipped\\n\\n[  SKIPPED ] Gtest.NoMessage (0 ms)\\n")
add_test(NAME long_script_skip COMMAND sh -c "echo 'a passing test whose name holds another'")
add_test(NAME script_skip COMMAND sh -c "echo rendering; echo 'skip: no FT2 case folder at /nowhere'; exit 77")
set_tests_properties(script_skip PROPERTIES SKIP_RETURN_CODE 77)
add_test(NAME script_pass COMMAND sh -c "echo 'skip: a line that is no skip'")
add_test(NAME script_fail COMMAND sh -c "echo 'skip: nor is this'; exit 1")
CMAKE
cmake -S "$work" -B "$work/build" >/dev/null || { echo "FAIL: the fixture project did not configure"; exit 1; }
ctest --test-dir "$work/build" --output-on-failure >"$work/console.log" 2>&1

expected='Gtest.NoMessage: (GTEST_SKIP without a message)
Gtest.TwoLines: first half, second half
Gtest.WithMessage: openmpt123 not installed
script_skip: no FT2 case folder at /nowhere'
got=$(bash "$source_dir/tools/ctest-skips.sh" "$work/console.log" /nonexistent.log \
  "$work/build/Testing/Temporary/LastTest.log" | sort)
status=0
if [ "$got" != "$expected" ]; then
  echo "FAIL: the skip reasons were"; echo "$got"; echo "instead of"; echo "$expected"; status=1
fi
got=$(bash "$source_dir/tools/ctest-skips.sh" "$work/console.log" | sort | cut -d: -f1 | tr '\n' ' ')
if [ "$got" != "Gtest.NoMessage Gtest.TwoLines Gtest.WithMessage script_skip " ]; then
  echo "FAIL: without the full log the skipped tests named were: $got"; status=1
fi
[ "$status" = 0 ] && echo "skip_reasons: all checks passed"
exit $status
