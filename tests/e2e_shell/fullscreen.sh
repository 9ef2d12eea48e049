#!/usr/bin/env bash
# On a 640x480x16 display the mode switch succeeds: a borderless 640x480 window
# at (0, 0). Alt+F4 ends the intro with exit code 0 and the display mode is the
# one from before.
set -uo pipefail
source "$E2E_LIB"
fail() { echo "FAIL: $*" >&2; cat "$E2E_DIR/wine.log" >&2 2>/dev/null; exit 1; }

e2e_setup 640x480x16
before=$(xdpyinfo | grep -E "dimensions|depth of root")
e2e_start_exe "$WINDOWS_BUILD/shell/frostlumen.exe"
e2e_wait_window "Frostlumen v1.0" 60 || fail "no window titled Frostlumen v1.0"

info=$(xwininfo -id "$E2E_WINDOW")
grep -q "Absolute upper-left X:  0$" <<<"$info" || fail "window not at x 0"
grep -q "Absolute upper-left Y:  0$" <<<"$info" || fail "window not at y 0"
grep -q "  Width: 640$" <<<"$info" || fail "window width is not 640"
grep -q "  Height: 480$" <<<"$info" || fail "window height is not 480"
client=$(xwininfo -id "$E2E_WINDOW" -tree | awk '/^ +0x[0-9a-f]+ .*: \(\) /' | head -n 1)
grep -q " 640x480+0+0 " <<<"$client" || fail "the client area is not the whole window: $client"

sleep 1
e2e_key alt+F4
code=$(e2e_wait_exit 30)
[ "$code" = 0 ] || fail "exit code after Alt+F4 is $code, not 0"
after=$(xdpyinfo | grep -E "dimensions|depth of root")
[ "$before" = "$after" ] || fail "display mode changed: $before -> $after"
echo "full screen 640x480 at (0, 0), exit $code"
echo "1 passed, 0 failed"
