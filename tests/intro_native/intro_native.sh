#!/usr/bin/env bash
# The native intro on a private Xvfb display with Mesa and a private PulseAudio
# null sink: its first 30 s of sound are the render's samples frame for frame;
# a screenshot in each phase (opening, snow bridge, credits, hint) is the same
# frame drawn off screen by Mesa for the state the intro drew it from; Escape
# ends it with 27 and closing its window with 0.
#   intro_native.sh FROSTLUMEN FROSTLUMEN-RENDER TOOLS_DIR
set -uo pipefail
intro=$1
render=$2
tools=$3
source "$(dirname "$0")/../../tools/native-session.sh"
for program in Xvfb pulseaudio parec xdotool import; do
  command -v $program >/dev/null || { echo "$program is missing: skipped"; exit 77; }
done
native_setup || exit 1
# Under AddressSanitizer (make test's sanitizer build), the intro's own memory
# is checked, but not for leaks: SDL's D-Bus connection and the GL driver that
# Mesa loads and unloads keep blocks that LeakSanitizer can no longer name.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# The reference: one pass of the embedded song, with the frame of every row.
"$render" --rows --force -o "$NATIVE_DIR/reference.wav" >"$NATIVE_DIR/rows.txt" 2>/dev/null || { echo "the render failed"; exit 1; }
start_of() { awk -v o="$1" '$2 == o { print $1 / 44100; exit }' "$NATIVE_DIR/rows.txt"; }

parec -d nullsink.monitor --format=s16le --rate=44100 --channels=2 --raw >"$NATIVE_DIR/capture.raw" 2>/dev/null &
recorder=$!
NATIVE_PIDS+=($recorder)
sleep 0.5
FROSTLUMEN_FREEZE=1 "$intro" 2>"$NATIVE_DIR/intro.err" &
pid=$!
NATIVE_PIDS+=($pid)
started=$(date +%s.%N)
window=$(native_window "Frostlumen v1.0") || { echo "the intro's window did not appear"; cat "$NATIVE_DIR/intro.err"; exit 1; }
echo "window $window: $(xdotool getwindowgeometry "$window" | tr '\n' ' ')"

sleep_until() {
  local left
  left=$(awk -v s="$started" -v a="$1" -v n="$(date +%s.%N)" 'BEGIN { printf "%.3f", s + a - n }')
  [ "${left#-}" = "$left" ] && sleep "$left"
  return 0
}
plus() { awk -v a="$1" -v b="$2" 'BEGIN { print a + b }'; }

sleep_until 32
kill "$recorder"; wait "$recorder" 2>/dev/null
"$tools/capture-agree" "$NATIVE_DIR/reference.wav" "$NATIVE_DIR/capture.raw" 30 || fail "the sound is not the render's for 30 s"

# A screenshot of the frame the intro stops at, beside the same frame drawn off screen.
shot() {
  local name=$1 first=$2 last=$3 at=$4 i state order
  sleep_until "$at"
  local before
  before=$(grep -c '^frame ' "$NATIVE_DIR/intro.err")
  kill -USR2 "$pid"
  for i in $(seq 1 50); do
    [ "$(awk '{ print $3 }' /proc/$pid/stat 2>/dev/null)" = T ] && break
    sleep 0.1
  done
  state=$(grep '^frame ' "$NATIVE_DIR/intro.err" | tail -n 1)
  if [ "$(grep -c '^frame ' "$NATIVE_DIR/intro.err")" = "$before" ]; then fail "$name: the intro did not stop at a frame"; kill -CONT "$pid"; return; fi
  import -display "$DISPLAY" -window "$window" -depth 8 "rgb:$NATIVE_DIR/$name.rgb"
  kill -CONT "$pid"
  order=${state##* }
  if [ "$order" -lt "$first" ] || [ "$order" -gt "$last" ]; then fail "$name: order $order is not in $first-$last"; fi
  echo -n "$name: "
  "$tools/frame-check" "$state" "$NATIVE_DIR/$name.rgb" || fail "$name: the screenshot is not the off-screen frame"
}
shot opening 0 5 "$(plus "$(start_of 5)" 3)"
shot bridge 6 8 "$(plus "$(start_of 7)" 3)"
shot credits 9 12 "$(plus "$(start_of 10)" 3)"
shot hint 13 255 "$(plus "$(start_of 13)" 2)"

xdotool windowfocus --sync "$window" 2>/dev/null
xdotool keydown Escape; sleep 0.3; xdotool keyup Escape
native_wait "$pid" 20
[ "$NATIVE_CODE" = 27 ] || fail "Escape ended the intro with $NATIVE_CODE, not 27"

"$intro" 2>"$NATIVE_DIR/second.err" &
pid=$!
NATIVE_PIDS+=($pid)
window=$(native_window "Frostlumen v1.0") || { fail "the second window did not appear"; exit 1; }
sleep 1
"$tools/window-close" "$window"
native_wait "$pid" 20
[ "$NATIVE_CODE" = 0 ] || fail "closing the window ended the intro with $NATIVE_CODE, not 0"
[ "$failed" = 0 ] && echo "the native intro: sound, four screenshots and both endings as the exe's"
exit $failed
