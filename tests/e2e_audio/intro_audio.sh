#!/usr/bin/env bash
# The intro's sound under Wine is the embedded song: about 10 s captured from the
# null sink's monitor must appear, chunk by chunk and in order, in the native
# offline render of the embedded song. Exit 77 (skipped) when the build has no
# embedded song.
set -uo pipefail
source "$E2E_LIB"

reference=$(mktemp /tmp/frostlumen-reference.XXXXXX.wav)
trap 'rm -f "$reference"; e2e_teardown' EXIT
"$NATIVE_BUILD/apps/render/frostlumen-render" --seconds 60 --force -o "$reference" 2>/dev/null
code=$?
if [ "$code" = 2 ]; then echo "no embedded song in this build: skipped"; exit 77; fi
[ "$code" = 0 ] || { echo "the native render failed ($code)"; exit 1; }

e2e_setup 1024x768x24
e2e_start_exe "$WINDOWS_BUILD/shell/frostlumen.exe"
if ! e2e_wait_window "Frostlumen v1.0" 60; then echo "the intro's window did not appear"; exit 1; fi
e2e_record_start "$E2E_DIR/capture.raw"
sleep 10
e2e_record_stop
e2e_key Escape
e2e_wait_exit 20 >/dev/null
echo "captured $(stat -c %s "$E2E_DIR/capture.raw") bytes"
"$NATIVE_BUILD/tests/e2e_audio/audio-match" "$reference" "$E2E_DIR/capture.raw"
