#!/usr/bin/env bash
# A few seconds in, the intro's client area shows the background picture and
# the six opening lines in their colours and places (scene-shot-check fits a
# model of the frame). Two shots some seconds apart give the frame rate: the
# sliding lines move 0.081 text units per drawn frame.
set -uo pipefail
source "$E2E_LIB"
fail() { echo "FAIL: $*" >&2; cat "$E2E_DIR/wine.log" >&2 2>/dev/null; exit 1; }
check="$NATIVE_BUILD/tests/e2e_scene/scene-shot-check"
pictures="$SOURCE_DIR/assets"
keep="$NATIVE_BUILD/tests/e2e_scene"
[ -x "$check" ] || fail "scene-shot-check is not built"

e2e_setup 1024x768x24
e2e_start_exe "$WINDOWS_BUILD/shell/frostlumen.exe"
e2e_wait_window "Frostlumen v1.0" 60 || fail "no window titled Frostlumen v1.0"
# The GL client area is the window's one child: "0x... (has no name): ()  640x480+4+23  +4+23".
client=$(xwininfo -id "$E2E_WINDOW" -tree | awk '/^ +0x[0-9a-f]+ .*: \(\) / {print $1; exit}')
[ -n "$client" ] || fail "no client window"

now() { date +%s.%N; }
# shoot NAME: saves NAME.png and NAME.rgb of the client area; prints the time.
shoot() {
  local before after
  before=$(now)
  import -display "$DISPLAY" -window "$client" "$keep/$1.png" || fail "screenshot failed"
  after=$(now)
  /usr/bin/convert "$keep/$1.png" -crop 640x480+0+0 +repage rgb:"$E2E_DIR/$1.rgb" || fail "conversion failed"
  awk -v a="$before" -v b="$after" 'BEGIN { printf "%.3f\n", (a + b) / 2 }'
}
# fit NAME: checks the shot against the model; prints the slide offset found.
fit() {
  "$check" "$pictures/backdrop.bmp" "$pictures/font.bmp" "$E2E_DIR/$1.rgb" >"$E2E_DIR/$1.fit"
  local status=$?
  sed "s/^/$1: /" "$E2E_DIR/$1.fit" >&2
  [ $status -eq 0 ] || fail "$1 does not show the opening frame"
  awk '/^slide / {print $2}' "$E2E_DIR/$1.fit"
}

sleep 3
timeA=$(shoot opening-a)
sleep 3
timeB=$(shoot opening-b)
e2e_running || fail "the intro ended by itself"
slideA=$(fit opening-a)
slideB=$(fit opening-b)

# Held for a moment: the loop handles one message per pass and reads the key
# state only on idle passes, so a press and release queued together can pass unseen.
xdotool windowfocus --sync "$E2E_WINDOW" 2>/dev/null || true
xdotool keydown Escape; sleep 0.3; xdotool keyup Escape
code=$(e2e_wait_exit 30)
[ "$code" = 27 ] || fail "exit code after Escape is $code, not 27"

# Row 1 slides until 200; beyond that the shots only give a lower bound.
awk -v a="$slideA" -v b="$slideB" -v ta="$timeA" -v tb="$timeB" 'BEGIN {
  frames = (b - a) / 0.081
  if (b >= 200) printf "frame rate: at least %.0f frames per second (the lines had stopped)\n", frames / (tb - ta)
  else printf "frame rate: %.0f frames per second (slide %d -> %d in %.2f s)\n", frames / (tb - ta), a, b, tb - ta
}'
[ "$slideB" -gt "$slideA" ] || [ "$slideA" -ge 200 ] || fail "the lines did not move between the shots"
echo "screenshots: $keep/opening-a.png $keep/opening-b.png"
echo "2 passed, 0 failed"
