#!/usr/bin/env bash
# Starts the intro under 32-bit Wine. With a display ($DISPLAY set) it opens
# there and runs until Escape. Without one it runs on a private virtual display
# with a private PulseAudio null sink for about 20 seconds, saves a screenshot
# every 5 seconds and the sound it played as a WAV, then ends it with Escape.
set -uo pipefail
exe=$(realpath "$1")
out=${2:-out}
here=$(cd "$(dirname "$0")/.." && pwd)
export FROSTLUMEN_WINEPREFIX=${FROSTLUMEN_WINEPREFIX:-$here/build/wineprefix}
source "$here/tests/e2e/lib.sh"

if [ -n "${DISPLAY:-}" ]; then
  e2e_make_prefix
  WINEPREFIX=$FROSTLUMEN_WINEPREFIX WINEDEBUG=-all wine "$exe"
  code=$?
  echo "frostlumen exited with code $code"
  exit 0
fi

mkdir -p "$out"
out=$(realpath "$out")
e2e_setup 1024x768x24
parec -d nullsink.monitor --format=s16le --rate=44100 --channels=2 --file-format=wav "$out/frostlumen.wav" \
  2>"$E2E_DIR/parec.log" &
recorder=$!
E2E_PIDS+=($recorder)
e2e_start_exe "$exe"
if ! e2e_wait_window "Frostlumen v1.0" 60; then
  echo "the intro did not open its window; Wine said:" >&2
  cat "$E2E_DIR/wine.log" >&2
  exit 1
fi
shots=()
for second in 5 10 15 20; do
  sleep 5
  e2e_running || break
  e2e_screenshot "$out/frostlumen-${second}s.png"
  shots+=("$out/frostlumen-${second}s.png")
done
e2e_key Escape
code=$(e2e_wait_exit 30)
kill -INT "$recorder" 2>/dev/null
wait "$recorder" 2>/dev/null
echo "frostlumen exited with code $code"
for shot in "${shots[@]}"; do echo "screenshot: $shot"; done
echo "sound: $out/frostlumen.wav"
