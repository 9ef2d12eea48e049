#!/usr/bin/env bash
# The native intro where things are missing:
# - no sound server at all: the show goes on on the silent clock (the orders
#   reach the picture when the render plays them), nothing is said about it,
#   and Escape still ends it with 27;
# - no video it can use (an unknown SDL video driver, no display), and a
#   display without GLX: it says "Window creation error" on standard error and
#   in a dialog (SDL asks zenity for it here: a stand-in zenity notes what it
#   was asked), and ends with 0.
#   intro_edges.sh FROSTLUMEN FROSTLUMEN-RENDER
set -uo pipefail
intro=$1
render=$2
source "$(dirname "$0")/../../tools/native-session.sh"
for program in Xvfb xdotool; do
  command -v $program >/dev/null || { echo "$program is missing: skipped"; exit 77; }
done
native_setup nosound || exit 1
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# No sound server: PULSE_SERVER names a socket nobody listens on.
"$render" --rows --force -o /dev/null >"$NATIVE_DIR/rows.txt" 2>/dev/null || { echo "the render failed"; exit 1; }
FROSTLUMEN_ORDER_LOG=$NATIVE_DIR/orders.log "$intro" 2>"$NATIVE_DIR/silent.err" &
pid=$!
NATIVE_PIDS+=($pid)
window=$(native_window "Frostlumen v1.0") || { echo "the intro's window did not appear"; cat "$NATIVE_DIR/silent.err"; exit 1; }
second=$(awk '$2 == 2 { print $1 / 44100; exit }' "$NATIVE_DIR/rows.txt")
sleep "$(awk -v s="$second" 'BEGIN { print s + 1.5 }')"
# Each order reaches the picture when the render plays it, counted from the
# first frame (the music starts just before it): within 0.3 s.
for order in 1 2; do
  heard=$(awk -v o=$order '$2 == o { print $1 / 44100; exit }' "$NATIVE_DIR/rows.txt")
  shown=$(awk -v o=$order 'NR == 1 { first = $1 } $2 == o { print ($1 - first) / 1e6; exit }' "$NATIVE_DIR/orders.log")
  if [ -z "$shown" ]; then
    fail "no sound server: order $order never reached the picture"
  elif ! awk -v h="$heard" -v s="$shown" 'BEGIN { d = s - h; exit !(d < 0.3 && d > -0.3) }'; then
    fail "no sound server: order $order shown at $shown s, played by the render at $heard s"
  else
    echo "no sound server: order $order shown at $shown s, played by the render at $heard s"
  fi
done
xdotool windowfocus --sync "$window" 2>/dev/null
xdotool keydown Escape; sleep 0.3; xdotool keyup Escape
native_wait "$pid" 20
[ "$NATIVE_CODE" = 27 ] || fail "no sound server: Escape ended the intro with $NATIVE_CODE, not 27"
[ -s "$NATIVE_DIR/silent.err" ] && fail "no sound server: the intro said: $(head -n 3 "$NATIVE_DIR/silent.err")"

# A stand-in zenity, the dialog program SDL's message box starts here.
mkdir -p "$NATIVE_DIR/bin"
printf '#!/bin/sh\nprintf "%%s\\n" "$@" >"%s/dialog.args"\n' "$NATIVE_DIR" >"$NATIVE_DIR/bin/zenity"
chmod +x "$NATIVE_DIR/bin/zenity"
expect_failure() {
  local name=$1 message code
  shift
  rm -f "$NATIVE_DIR/dialog.args"
  message=$(env "$@" PATH="$NATIVE_DIR/bin:$PATH" timeout 20 "$intro" 2>&1 >/dev/null)
  code=$?
  [ "$code" = 0 ] || fail "$name: the intro ended with $code, not 0"
  [ "$message" = "frostlumen: Window creation error" ] || fail "$name: standard error said '$message'"
  if [ ! -f "$NATIVE_DIR/dialog.args" ]; then
    fail "$name: no dialog was asked for"
  else
    grep -qx "Window creation error" "$NATIVE_DIR/dialog.args" && grep -qx "Error" "$NATIVE_DIR/dialog.args" ||
      fail "$name: the dialog was asked for with: $(tr '\n' ' ' <"$NATIVE_DIR/dialog.args")"
  fi
  [ "$failed" = 0 ] && echo "$name: 'Window creation error' on standard error and in the dialog, exit 0"
}
expect_failure "no video" -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=none-such

# A display of its own without GLX.
bare=$(claim_free_display) || { echo "no free display"; exit 1; }
Xvfb ":$bare" -screen 0 1024x768x24 -nolisten tcp -noreset -extension GLX >"$NATIVE_DIR/bare.log" 2>&1 &
NATIVE_PIDS+=($!)
trap 'native_teardown; rmdir "/tmp/.frostlumen-display-$bare" 2>/dev/null' EXIT
for i in $(seq 1 100); do [ -e "/tmp/.X11-unix/X$bare" ] && break; sleep 0.1; done
expect_failure "a display without GLX" DISPLAY=":$bare"
exit $failed
