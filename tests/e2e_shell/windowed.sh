#!/usr/bin/env bash
# On a 1024x768 true-colour display the 640x480x16 switch is refused: the intro
# opens a framed window with a 640x480 client area, keeps running through other
# keys, and Escape ends it with exit code 27.
set -uo pipefail
source "$E2E_LIB"
fail() { echo "FAIL: $*" >&2; cat "$E2E_DIR/wine.log" >&2 2>/dev/null; exit 1; }

e2e_setup 1024x768x24
e2e_start_exe "$WINDOWS_BUILD/shell/frostlumen.exe"
e2e_wait_window "Frostlumen v1.0" 60 || fail "no window titled Frostlumen v1.0"

outer=$(xwininfo -id "$E2E_WINDOW")
width=$(awk '/  Width:/ {print $2}' <<<"$outer")
height=$(awk '/  Height:/ {print $2}' <<<"$outer")
[ "$width" -gt 640 ] && [ "$height" -gt 480 ] || fail "window ${width}x${height} has no frame"
# The GL client area is the window's one child.
client=$(xwininfo -id "$E2E_WINDOW" -tree | awk '/^ +0x[0-9a-f]+ .*: \(\) /' | head -n 1)
grep -q " 640x480+" <<<"$client" || fail "client area is not 640x480: $client"
depth=$(xdpyinfo | awk '/depth of root window/ {print $5}')
[ "$depth" = 24 ] || fail "display depth changed to $depth"

e2e_key a space Return F1
sleep 2
e2e_running || fail "other keys ended the intro"

e2e_key Escape
code=$(e2e_wait_exit 30)
[ "$code" = 27 ] || fail "exit code after Escape is $code, not 27"
echo "window ${width}x${height}, client $client, exit $code"
echo "1 passed, 0 failed"
