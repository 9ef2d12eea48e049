#!/usr/bin/env bash
# tools/dist.sh (what `make dist` runs) makes frostlumen-VERSION.zip with exactly
# the stripped intro, its .nfo and file_id.diz, a screenshot and the licence,
# plus the capture video when there is one. The stripped exe keeps its imports,
# resources and version record, and runs under Wine until Escape.
set -uo pipefail
source "$E2E_LIB"
fail() { echo "FAIL: $*" >&2; cat "$E2E_DIR/wine.log" >&2 2>/dev/null; exit 1; }

work=$(mktemp -d /tmp/frostlumen-dist-test.XXXXXX)
trap 'rm -rf "$work"; e2e_teardown' EXIT
zip="$work/out/frostlumen-1.0.2.9.zip"
listing() { cmake -E tar tf "$1" | sort | tr '\n' ' '; }

# Without a video, then with one.
bash "$SOURCE_DIR/tools/dist.sh" "$WINDOWS_BUILD" "$work/out" "$work/no-such-video.mp4" >/dev/null ||
  fail "dist.sh failed"
expected="LICENSE file_id.diz frostlumen.exe frostlumen.nfo screenshot.png "
[ "$(listing "$zip")" = "$expected" ] || fail "the zip holds: $(listing "$zip")"
head -c 4096 /dev/urandom >"$work/capture.mp4"
bash "$SOURCE_DIR/tools/dist.sh" "$WINDOWS_BUILD" "$work/out" "$work/capture.mp4" >/dev/null || fail "dist.sh with a video failed"
[ "$(listing "$zip")" = "LICENSE file_id.diz frostlumen.exe frostlumen.mp4 frostlumen.nfo screenshot.png " ] ||
  fail "with a video the zip holds: $(listing "$zip")"

mkdir "$work/unpacked"
(cd "$work/unpacked" && cmake -E tar xf "$zip") || fail "the zip does not unpack"
cd "$work/unpacked"
cmp -s frostlumen.mp4 "$work/capture.mp4" || fail "the video in the zip is not the capture"
cmp -s LICENSE "$SOURCE_DIR/LICENSE" || fail "LICENSE differs from the repository's"
[ "$(head -c 8 screenshot.png | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "screenshot.png is not a PNG"

# The exe: stripped of its debug sections and symbols, still what the intro is.
built="$WINDOWS_BUILD/shell/frostlumen.exe"
[ "$(stat -c %s frostlumen.exe)" -lt "$(stat -c %s "$built")" ] || fail "the exe in the zip is not smaller than the built one"
if i686-w64-mingw32-objdump -h frostlumen.exe | grep -q '\.debug'; then fail "the exe in the zip has debug sections"; fi
bash "$SOURCE_DIR/tests/e2e_shell/imports.sh" frostlumen.exe "$NATIVE_BUILD/tools/peinfo/peinfo" >/dev/null ||
  fail "the stripped exe fails the imports and version-resource check"

# The texts: the .nfo's required parts, and the usual file_id.diz shape
# (at most 10 lines of at most 45 characters).
nfo=$(tr -d '\r' <frostlumen.nfo)
for needed in "1.0.2.9" "CREDITS" "Code" "Music" "Graphics" "REQUIREMENTS" "Windows" "OpenGL 1.1" "a sound device" \
              "640x480" "CONTROLS" "Escape" "ABOUT"; do
  grep -qF "$needed" <<<"$nfo" || fail "frostlumen.nfo does not mention \"$needed\""
done
[ "$(wc -l <file_id.diz)" -le 10 ] || fail "file_id.diz has more than 10 lines"
if tr -d '\r' <file_id.diz | awk 'length($0) > 45 { bad = 1 } END { exit !bad }'; then
  fail "file_id.diz has a line over 45 characters"
fi

# The stripped exe runs: window, Escape, exit code 27.
e2e_setup 1024x768x24
e2e_start_exe "$work/unpacked/frostlumen.exe"
e2e_wait_window "Frostlumen v1.0" 60 || fail "the stripped exe opened no window titled Frostlumen v1.0"
sleep 2
e2e_running || fail "the stripped exe ended by itself"
e2e_key Escape
code=$(e2e_wait_exit 30)
[ "$code" = 27 ] || fail "exit code after Escape is $code, not 27"
echo "zip: $(listing "$zip")($(stat -c %s "$work/unpacked/frostlumen.exe") bytes of exe); ran and exited with $code"
echo "1 passed, 0 failed"
