#!/usr/bin/env bash
# Without bitmap resource 101 the start-up fails after the font texture: a
# message box with caption "Error" says "Initialisation failed", no sound is
# ever played (the music starts only after all textures), no intro window is
# left behind, and dismissing the box ends the process with exit code 0.
set -uo pipefail
source "$E2E_LIB"
fail() { echo "FAIL: $*" >&2; cat "$E2E_DIR/wine.log" >&2 2>/dev/null; exit 1; }

e2e_setup 1024x768x24
export WINEDEBUG=-all,trace+msgbox  # Wine then logs the text of each message box
e2e_record_start "$E2E_DIR/sound.raw"
e2e_start_exe "$WINDOWS_BUILD/shell/frostlumen-no101.exe"
e2e_wait_window "Error" 60 || fail "no window with the caption Error"
grep -q 'MSGBOX_OnInit L"Initialisation failed"' "$E2E_DIR/wine.log" ||
  fail "the message box does not say Initialisation failed"
if xdotool search --name '^Frostlumen v1.0$' >/dev/null 2>&1; then fail "the intro window is still there"; fi
sleep 3  # time for any sound that was started to reach the sink
e2e_key Return
code=$(e2e_wait_exit 30)
[ "$code" = 0 ] || fail "exit code after the box is $code, not 0"
sleep 1
e2e_record_stop
bytes=$(stat -c %s "$E2E_DIR/sound.raw")
[ "$bytes" -ge $((44100 * 4 * 2)) ] || fail "the recording of the sink holds only $bytes bytes"
cmp -s -n "$bytes" "$E2E_DIR/sound.raw" /dev/zero || fail "sound reached the sink"
echo "message box shown, $bytes bytes of silence recorded, exit $code"
echo "1 passed, 0 failed"
