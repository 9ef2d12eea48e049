#!/usr/bin/env bash
# The sync of the native intro in one run, on a private Xvfb display and null
# sink: the moment each of orders 6, 9 and 13 is first heard (the null sink's
# monitor recorded with the time each frame was made, the capture found in the
# render frame for frame) against the moment the intro hands the first frame
# of that order to the display (its FROSTLUMEN_ORDER_LOG). Prints one line per
# order with picture minus sound in milliseconds (negative: the picture leads).
#   tools/sync-native.sh BUILD_DIR
set -uo pipefail
build=$(realpath "${1:-build/native}")
here=$(cd "$(dirname "$0")/.." && pwd)
source "$here/tools/native-session.sh"
tools=$build/tests/intro_native
native_setup || exit 1
"$build/apps/render/frostlumen-render" --rows --force -o "$NATIVE_DIR/reference.wav" >"$NATIVE_DIR/rows.txt" 2>/dev/null ||
  { echo "the render failed"; exit 1; }
last=$(awk '$2 == 13 { print $1 / 44100; exit }' "$NATIVE_DIR/rows.txt")
"$tools/timed-record" nullsink.monitor "$NATIVE_DIR/capture.raw" "$NATIVE_DIR/times.txt" &
recorder=$!
NATIVE_PIDS+=($recorder)
sleep 0.5
FROSTLUMEN_ORDER_LOG=$NATIVE_DIR/orders.log "$build/shell-native/frostlumen" 2>"$NATIVE_DIR/intro.err" &
pid=$!
NATIVE_PIDS+=($pid)
window=$(native_window "Frostlumen v1.0") || { echo "the intro's window did not appear"; exit 1; }
sleep "$(awk -v l="$last" 'BEGIN { print l + 3 }')"
xdotool windowfocus --sync "$window" 2>/dev/null
xdotool keydown Escape; sleep 0.3; xdotool keyup Escape
native_wait "$pid" 20
kill "$recorder"; wait "$recorder" 2>/dev/null
"$tools/sync-figures" "$NATIVE_DIR/reference.wav" "$NATIVE_DIR/rows.txt" "$NATIVE_DIR/capture.raw" \
  "$NATIVE_DIR/times.txt" "$NATIVE_DIR/orders.log" 6 9 13
