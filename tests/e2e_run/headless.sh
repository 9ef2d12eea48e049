#!/usr/bin/env bash
# `make run` as the first command of a fresh clone: only the Windows build,
# no native renderer, no Wine session running. About 15 s of play: the run
# ends the intro with Escape (exit code 27) and says so, leaves exactly one
# screenshot, of the opening, and a WAV that is the song, and keeps Wine's own
# error lines in wine.log. The run ends its Wine session.
set -uo pipefail
source "$E2E_LIB"
work=$(mktemp -d /tmp/frostlumen-run-test.XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; sed 's/^/run: /' "$work/run.log" >&2 2>/dev/null; exit 1; }
check="$NATIVE_BUILD/tests/e2e_scene/scene-shot-check"
match="$NATIVE_BUILD/tests/e2e_audio/audio-match"
[ -x "$check" ] && [ -x "$match" ] || fail "scene-shot-check or audio-match is not built"

# The clean state: a session an earlier run left has ended.
e2e_wait_session 30 || fail "a Wine session of the prefix is still running before the run"
# What an earlier run left in the output folder goes.
mkdir -p "$work/out"
touch "$work/out/frostlumen-4-hint.png" "$work/out/frostlumen.wav"

env -u DISPLAY FROSTLUMEN_NATIVE_BUILD="$work/no-native-build" \
  bash "$SOURCE_DIR/tools/run-intro.sh" "$WINDOWS_BUILD/shell/frostlumen.exe" "$work/out" 15 >"$work/run.log" 2>&1
code=$?
[ "$code" = 0 ] || fail "run-intro.sh exited with $code"
grep -qx "frostlumen ended with Escape (exit code 27)" "$work/run.log" || fail "the run does not say the intro ended with Escape"

shots=$(cd "$work/out" && ls frostlumen-*.png 2>/dev/null | tr '\n' ' ')
[ "$shots" = "frostlumen-1-opening.png " ] || fail "the screenshots are '$shots', not the one of the opening"
convert "$work/out/frostlumen-1-opening.png" -crop 640x480+0+0 +repage rgb:"$work/shot.rgb" || fail "the screenshot is no picture"
"$check" "$SOURCE_DIR/assets/backdrop.bmp" "$SOURCE_DIR/assets/font.bmp" "$work/shot.rgb" >"$work/fit" ||
  { cat "$work/fit" >&2; fail "the screenshot does not show the opening"; }

# The WAV is the embedded song as the native renderer plays it (the recording
# starts before the intro, so it begins with silence).
"$NATIVE_BUILD/apps/render/frostlumen-render" --seconds 30 --force -o "$work/song.wav" 2>/dev/null ||
  fail "the native render of the song failed"
sox "$work/out/frostlumen.wav" -t raw -e signed -b 16 -c 2 -r 44100 "$work/sound.raw" || fail "the WAV cannot be read"
length=$(soxi -D "$work/out/frostlumen.wav")
awk -v l="$length" 'BEGIN {exit !(l >= 12 && l <= 25)}' || fail "the WAV lasts $length s, not about 15"
"$match" "$work/song.wav" "$work/sound.raw" || fail "the WAV is not the song"

grep -q ':err:' "$work/out/wine.log" || fail "wine.log holds none of Wine's error lines (the refused mode switch)"
e2e_wait_session 5 || fail "the run left its Wine session running"
echo "run: $(tr '\n' '|' <"$work/run.log")"
echo "1 passed, 0 failed"
