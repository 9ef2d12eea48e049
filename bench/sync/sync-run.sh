#!/usr/bin/env bash
# One run of the sync measurement, on a private display and null sink: the
# screen read by screen-watch and the null sink's monitor recorded by
# timed-record, first over sync-flash's calibration, then over the intro until
# order 13 has played two seconds. Prints sync-measure's lines.
#   sync-run.sh native BUILD_DIR [INTRO]  the native intro (BUILD_DIR's, or INTRO)
#   sync-run.sh wine BUILD_DIR EXE        the Windows exe under Wine
# BUILD_DIR is the native build that holds the measuring tools and the renderer.
set -uo pipefail
kind=$1
build=$(realpath "$2")
here=$(cd "$(dirname "$0")/../.." && pwd)
tools=$build/bench/sync
for program in "$tools/screen-watch" "$tools/sync-flash" "$tools/sync-measure" "$build/tests/intro_native/timed-record"; do
  [ -x "$program" ] || { echo "$program is missing (build the native tree)"; exit 1; }
done
if [ "$kind" = wine ]; then
  exe=$(realpath "$3")
  source "$here/tests/e2e/lib.sh"
  e2e_setup 1024x768x24
  work=$E2E_DIR
  pids() { E2E_PIDS+=("$@"); }
else
  intro=$(realpath "${3:-$build/shell-native/frostlumen}")
  source "$here/tools/native-session.sh"
  native_setup || exit 1
  work=$NATIVE_DIR
  pids() { NATIVE_PIDS+=("$@"); }
fi
"$build/apps/render/frostlumen-render" --rows --force -o "$work/reference.wav" >"$work/rows.txt" 2>/dev/null ||
  { echo "the render failed"; exit 1; }
last=$(awk '$2 == 13 { print $1 / 44100; exit }' "$work/rows.txt")
"$build/tests/intro_native/timed-record" nullsink.monitor "$work/capture.raw" "$work/times.txt" 9>&- &
recorder=$!
"$tools/screen-watch" "$work/screen.txt" 9>&- &
watcher=$!
pids $recorder $watcher
sleep 0.5
# The calibration is the same in both sessions: without the latency the Wine
# session asks of the server for Wine.
env -u PULSE_LATENCY_MSEC "$tools/sync-flash" "$work/flashes.txt" 10 9>&- || { echo "the calibration failed"; exit 1; }
if [ "$kind" = wine ]; then
  e2e_start_exe "$exe"
  e2e_wait_window "Frostlumen v1.0" 60 || { echo "the intro's window did not appear"; exit 1; }
  window=$E2E_WINDOW
else
  "$intro" 2>"$work/intro.err" &
  pid=$!
  pids $pid
  window=$(native_window "Frostlumen v1.0") || { echo "the intro's window did not appear"; exit 1; }
fi
sleep "$(awk -v l="$last" 'BEGIN { print l + 3 }')"
xdotool windowfocus --sync "$window" 2>/dev/null
xdotool keydown Escape; sleep 0.3; xdotool keyup Escape
if [ "$kind" = wine ]; then
  code=$(e2e_wait_exit 20)
else
  native_wait "$pid" 20
  code=$NATIVE_CODE
fi
[ "$code" = 27 ] || echo "note: the intro ended with $code, not 27"
kill "$recorder" "$watcher"; wait "$recorder" "$watcher" 2>/dev/null
"$tools/sync-measure" "$work/reference.wav" "$work/rows.txt" "$work/capture.raw" "$work/times.txt" \
  "$work/screen.txt" "$work/flashes.txt" 6 9 13
