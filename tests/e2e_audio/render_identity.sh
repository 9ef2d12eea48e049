#!/usr/bin/env bash
# The Windows frostlumen-render.exe under Wine writes the same WAV bytes as the
# native build, for the embedded song and for every corpus module, at the
# intro's rate and at others from 8000 to 192000 Hz, to a file and to a pipe,
# in both playback profiles, and exits with the same code.
set -uo pipefail
source "$E2E_LIB"
e2e_make_prefix
export WINEPREFIX="$(e2e_prefix_dir)" WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY

native="$NATIVE_BUILD/apps/render/frostlumen-render"
windows="$WINDOWS_BUILD/apps/render/frostlumen-render.exe"
corpus=$CORPUS_DIR
ls "$corpus"/*.xm >/dev/null 2>&1 || { echo "FAIL: no modules in '$corpus'; fetch them with tools/fetch-corpus.sh"; exit 1; }
work=$(mktemp -d /tmp/frostlumen-identity.XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
compared=0

# compare NAME ARGS...: one render in each build; the arguments name the module
# (if any) and the output file is added here.
compare() {
  local name=$1; shift
  "$native" "$@" --force -o "$work/native.wav" >"$work/native.rows" 2>/dev/null
  local native_code=$?
  wine "$windows" "$@" --force -o "$work/windows.wav" >"$work/windows.rows" 2>/dev/null
  local windows_code=$?
  if [ "$native_code" != "$windows_code" ]; then
    echo "FAIL $name: exit code $native_code natively, $windows_code under Wine"; failures=$((failures + 1)); return
  fi
  if [ "$native_code" != 0 ]; then
    echo "skip $name: both builds exit with $native_code"; return
  fi
  if ! cmp -s "$work/native.wav" "$work/windows.wav"; then
    echo "FAIL $name: the WAV files differ ($(cmp "$work/native.wav" "$work/windows.wav" 2>&1 | head -n 1))"
    failures=$((failures + 1)); return
  fi
  if ! cmp -s "$work/native.rows" "$work/windows.rows"; then
    echo "FAIL $name: the row listings differ"; failures=$((failures + 1)); return
  fi
  compared=$((compared + 1))
  echo "same $name ($(stat -c %s "$work/native.wav") bytes)"
}

compare "embedded song" --rows
for module in "$corpus"/*.xm; do
  cp "$module" "$work/module.xm"
  compare "$(basename "$module")" "$work/module.xm" --rows
done
for rate in 8000 22050 48000 96000 192000; do
  compare "embedded song at $rate Hz" --rate "$rate" --seconds 30 --rows
done
# The FT2 profile: its own rules give the same bytes in both builds too.
compare "embedded song, FT2 profile" --profile ft2 --rows
for module in heroes-sound-tracks__heroes02 gemdropx__2force criticalmass-data__lg-criti flobopuyo__flobopuyo_game2; do
  cp "$corpus/$module.xm" "$work/module.xm"
  compare "$module.xm, FT2 profile" "$work/module.xm" --profile ft2 --rows
done
cp "$corpus/heroes-sound-tracks__heroes01.xm" "$work/module.xm"
compare "heroes01 at 11025 Hz" "$work/module.xm" --rate 11025 --rows
compare "heroes01 at 48000 Hz, FT2 profile" "$work/module.xm" --rate 48000 --profile ft2
compare "heroes01 at 176400 Hz, two passes" "$work/module.xm" --rate 176400 --loops 2
# The float mix, a later start and muted channels.
compare "heroes01, float" "$work/module.xm" --float --rows
compare "heroes01 from order 2, channels 1 and 3 muted" "$work/module.xm" --start-order 2 --mute 1,3 --rows
compare "embedded song, channel 2 alone, float" --solo 2 --float

# A WAV on standard output through a pipe: the same bytes in both builds.
"$native" --seconds 5 --rate 32000 -o - 2>/dev/null | cat >"$work/native.wav"
wine "$windows" --seconds 5 --rate 32000 -o - 2>/dev/null | cat >"$work/windows.wav"
if cmp -s "$work/native.wav" "$work/windows.wav" && [ -s "$work/native.wav" ]; then
  compared=$((compared + 1)); echo "same WAV on standard output"
else
  echo "FAIL the WAVs on standard output differ"; failures=$((failures + 1))
fi
# --info: the same facts and durations.
for module in "" "$work/module.xm"; do
  "$native" --info $module >"$work/native.info" 2>&1
  wine "$windows" --info $module >"$work/windows.info" 2>&1
  if cmp -s "$work/native.info" "$work/windows.info" && grep -q '^duration: ' "$work/native.info"; then
    compared=$((compared + 1)); echo "same --info ${module:-of the embedded song}"
  else
    echo "FAIL --info ${module:-of the embedded song} differs"; failures=$((failures + 1))
  fi
done
wineserver -w
echo "$compared identical renders, $failures failures"
[ "$failures" = 0 ] && [ "$compared" -gt 0 ]
