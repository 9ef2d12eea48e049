#!/usr/bin/env bash
# With no audio server the intro finds no sound device, shows no message about
# it, and still runs its show in step with the song: a shot in the middle of
# order 9 shows the credit lines, which a shot of the opening does not. The
# time of order 9 comes from the native renderer's row list of the embedded
# song. Escape ends the intro as ever, and so does Alt+F4 in a second run.
set -uo pipefail
source "$E2E_LIB"
fail() { echo "FAIL: $*" >&2; cat "$E2E_DIR/wine.log" >&2 2>/dev/null; exit 1; }
render="$NATIVE_BUILD/apps/render/frostlumen-render"
check="$NATIVE_BUILD/tests/e2e_silent/credits-check"
keep="$NATIVE_BUILD/tests/e2e_silent"
[ -x "$render" ] || fail "frostlumen-render is not built"
[ -x "$check" ] || fail "credits-check is not built"

e2e_setup 1024x768x24 nosound

# "FRAME ORDER ROW" per row tick; the first rows of orders 9 and 10, in seconds.
"$render" --rows -o "$E2E_DIR/song.wav" >"$E2E_DIR/rows" 2>"$E2E_DIR/render.log" || fail "the renderer failed"
rm -f "$E2E_DIR/song.wav"
read -r order9 order10 < <(awk '$3 == 0 && $2 == 9 && !a {a = $1} $3 == 0 && $2 == 10 && !b {b = $1}
  END {printf "%.3f %.3f\n", a / 44100, b / 44100}' "$E2E_DIR/rows")
awk -v a="$order9" -v b="$order10" 'BEGIN {exit !(a > 0 && b > a)}' || fail "no orders 9 and 10 in the row list"
shotAt=$(awk -v a="$order9" -v b="$order10" 'BEGIN {printf "%.3f\n", (a + b) / 2}')

e2e_start_exe "$WINDOWS_BUILD/shell/frostlumen.exe"
e2e_wait_window "Frostlumen v1.0" 60 || fail "no window titled Frostlumen v1.0"
# The music (and with it the song's clock) starts while the window opens.
start=$(date +%s.%N)
client=$(xwininfo -id "$E2E_WINDOW" -tree | awk '/^ +0x[0-9a-f]+ .*: \(\) / {print $1; exit}')
[ -n "$client" ] || fail "no client window"

# shoot NAME SECONDS: waits until SECONDS after the window opened, then saves
# NAME.png and NAME.rgb of the client area.
shoot() {
  local wait
  wait=$(awk -v s="$start" -v at="$2" -v now="$(date +%s.%N)" 'BEGIN {w = s + at - now; printf "%.3f\n", (w > 0 ? w : 0)}')
  sleep "$wait"
  import -display "$DISPLAY" -window "$client" "$keep/$1.png" || fail "screenshot failed"
  /usr/bin/convert "$keep/$1.png" -crop 640x480+0+0 +repage rgb:"$E2E_DIR/$1.rgb" || fail "conversion failed"
}

shoot nosound-opening 3
xdotool search --name '^Error$' >/dev/null 2>&1 && fail "a message box is open"
e2e_running || fail "the intro ended by itself"
echo "order 9 plays from ${order9} s to ${order10} s; shot at ${shotAt} s"
shoot nosound-credits "$shotAt"
e2e_running || fail "the intro ended by itself"
[ ! -e "$E2E_DIR/run/pulse/native" ] || fail "an audio server was started after all"

"$check" "$E2E_DIR/nosound-opening.rgb" | sed 's/^/opening: /'
[ "${PIPESTATUS[0]}" = 1 ] || fail "the opening already shows the credits (or the check cannot read it)"
"$check" "$E2E_DIR/nosound-credits.rgb" | sed 's/^/order 9: /'
[ "${PIPESTATUS[0]}" = 0 ] || fail "no credits in the middle of order 9: the show did not follow the song"

e2e_key Escape
code=$(e2e_wait_exit 30)
[ "$code" = 27 ] || fail "exit code after Escape is $code, not 27"

rm -f "$E2E_DIR/exit"
e2e_start_exe "$WINDOWS_BUILD/shell/frostlumen.exe"
e2e_wait_window "Frostlumen v1.0" 60 || fail "no window in the second run"
sleep 2
e2e_key alt+F4
code=$(e2e_wait_exit 30)
[ "$code" = 0 ] || fail "exit code after Alt+F4 is $code, not 0"
echo "screenshots: $keep/nosound-opening.png $keep/nosound-credits.png"
echo "1 passed, 0 failed"
