#!/usr/bin/env bash
# tools/run-intro.sh with a display, as `make run` on a desktop: the intro opens
# on that display and runs until its user ends it. Escape (exit code 27) and a
# closed window (Alt+F4, 0) are ends the run reports and succeeds with; a
# program that exits without a window fails the run with one line.
set -uo pipefail
source "$E2E_LIB"
e2e_setup 1024x768x24
work=$E2E_DIR/cases
mkdir -p "$work"
failures=0 passed=0
bad() { echo "FAIL $1: $2" >&2; sed 's/^/  | /' "$work/log" >&2; failures=$((failures + 1)); }

# run CASE EXE KEY EXPECTED-CODE EXPECTED-LINE: starts the run on this
# display; KEY ("-" for none) goes to the intro's window once it is up.
run() {
  local name=$1 exe=$2 key=$3 expected_code=$4 expected=$5 runner code
  rm -f "$work/log"
  FROSTLUMEN_NATIVE_BUILD="$NATIVE_BUILD" bash "$SOURCE_DIR/tools/run-intro.sh" "$exe" "$work/out" >"$work/log" 2>&1 &
  runner=$!
  if [ "$key" != - ]; then
    if ! E2E_DIR=$work e2e_wait_window "Frostlumen v1.0" 60; then
      kill "$runner"; wait "$runner"; bad "$name" "no window titled Frostlumen v1.0"; return
    fi
    sleep 1
    e2e_key "$key"
  fi
  wait "$runner"
  code=$?
  if [ "$code" != "$expected_code" ]; then bad "$name" "exit code $code, not $expected_code"; return; fi
  if ! grep -qE "^$expected\$" "$work/log"; then bad "$name" "no line /$expected/"; return; fi
  if grep -q "no sound server answers" "$work/log"; then bad "$name" "says there is no sound server"; return; fi
  echo "ok $name: $(tail -n 1 "$work/log")"
  passed=$((passed + 1))
}

intro=$WINDOWS_BUILD/shell/frostlumen.exe
run "Escape" "$intro" Escape 0 "frostlumen ended with Escape \(exit code 27\)"
run "Alt+F4" "$intro" alt+F4 0 "frostlumen ended with its window closed \(exit code 0\)"
run "exits at once" "$(e2e_prefix_dir)/drive_c/windows/system32/hostname.exe" - 1 \
  "run: the intro exited with code 0 after [0-9.]+ s without opening a window \(Wine's messages are in .*\)"
echo "$passed passed, $failures failed"
[ "$failures" = 0 ]
