#!/usr/bin/env bash
# Takes the README's pictures of the intro's three phases from the real
# executable under Wine on a private virtual display: the opening (orders 0-5),
# the bridge (6-8) and the credits (9-12). Each picture is the 640x480 client area.
# They go to out/screenshots (or DIR); --update-docs writes the committed
# docs/screenshots instead.
#   tools/screenshots.sh [--update-docs] EXE [DIR]
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
default_out=out/screenshots
if [ "${1:-}" = --update-docs ]; then default_out=$here/docs/screenshots; shift; fi
exe=$(realpath "${1:?usage: tools/screenshots.sh [--update-docs] EXE [DIR]}")
out=${2:-$default_out}
export FROSTLUMEN_WINEPREFIX=${FROSTLUMEN_WINEPREFIX:-$here/build/wineprefix}
source "$here/tests/e2e/lib.sh"
mkdir -p "$out"

e2e_setup 1024x768x24
e2e_start_exe "$exe"
e2e_wait_window "Frostlumen v1.0" 60 || { echo "no window" >&2; exit 1; }
start=$(date +%s)
client=$(xwininfo -id "$E2E_WINDOW" -tree | awk '/^ +0x[0-9a-f]+ .*: \(\) / {print $1; exit}')
# Seconds after the window opens; one pass of the song lasts about 87 s.
for shot in opening:25 bridge:50 credits:72; do
  name=${shot%%:*} at=${shot##*:}
  while [ $(( $(date +%s) - start )) -lt "$at" ]; do sleep 0.5; done
  import -display "$DISPLAY" -window "$client" "$out/$name.png"
  echo "$out/$name.png"
done
e2e_key Escape
e2e_wait_exit 30 >/dev/null
