#!/usr/bin/env bash
# Starts the intro under 32-bit Wine; Wine's own messages (and those of the
# sound libraries under it) go to OUT/wine.log.
# With a display ($DISPLAY set) it opens there and runs until Escape. It first
# looks for a sound server and says so when there is none: the intro then runs
# but is silent.
# Without a display it runs on a private virtual display with a private
# PulseAudio null sink for one pass of the song (or SECONDS seconds), saves a
# screenshot in each phase of the show (opening, snow bridge, credits, hint)
# and the sound it played as OUT/frostlumen.wav, then ends it with Escape.
# Either way it ends by saying how the intro ended.
#   tools/run-intro.sh EXE [OUT] [SECONDS]
set -uo pipefail
exe=$(realpath "$1")
out=${2:-out}
seconds=${3:-}
here=$(cd "$(dirname "$0")/.." && pwd)
export FROSTLUMEN_WINEPREFIX=${FROSTLUMEN_WINEPREFIX:-$here/build/wineprefix}
source "$here/tests/e2e/lib.sh"
mkdir -p "$out"
out=$(realpath "$out")
log=$out/wine.log

# What an exit code means: Escape ends the intro with 27 (the key's code), a
# closed window with 0; 0 also follows a start-up failure, which Wine's log shows.
ending() {
  case $1 in
    27) echo "frostlumen ended with Escape (exit code 27)" ;;
    0) echo "frostlumen ended with its window closed (exit code 0; the same code follows a start-up failure, see $log)" ;;
    timeout) echo "frostlumen did not end within 30 s of Escape and was stopped" ;;
    *) echo "frostlumen ended with exit code $1, which is neither Escape (27) nor a close (0): see $log" ;;
  esac
}

# A sound server answers when pactl reaches it (PulseAudio, or PipeWire's
# PulseAudio service) or its socket is there.
sound_server() {
  pactl info >/dev/null 2>&1 && return 0
  [ -S "${XDG_RUNTIME_DIR:-/run/user/$(id -u)}/pulse/native" ]
}

if [ -n "${DISPLAY:-}" ]; then
  if ! sound_server; then
    echo "run: no sound server answers ('pactl info' fails and there is no PulseAudio socket)."
    echo "run: the intro runs, but silent; start PulseAudio or PipeWire to hear it."
  fi
  e2e_make_prefix
  echo "run: frostlumen.exe on display $DISPLAY; Escape ends it (Wine's messages go to $log)"
  WINEPREFIX=$FROSTLUMEN_WINEPREFIX WINEDEBUG=-all wine "$exe" >"$log" 2>&1
  ending $?
  exit 0
fi

# The phases of the show, from the row listing of the song: the seconds at
# which orders 6 (snow bridge), 9 (credits) and 13 (hint) start and the end of
# one pass. The native renderer gives the listing, or the Windows one under
# Wine; the figures of the current song stand in when neither runs.
e2e_make_prefix
rows=$(mktemp /tmp/frostlumen-rows.XXXXXX)
native_render=$here/build/native/tools/render/frostlumen-render
windows_render=$(dirname "$exe")/../tools/render/frostlumen-render.exe
if [ -x "$native_render" ]; then
  "$native_render" --rows -o "$rows.wav" >"$rows" 2>/dev/null
elif [ -f "$windows_render" ]; then
  DISPLAY= WINEPREFIX=$FROSTLUMEN_WINEPREFIX WINEDEBUG=-all wine "$windows_render" --rows -o "$rows.wav" \
    2>/dev/null | tr -d '\r' >"$rows"
fi
phases=$(awk '$3 == 0 && !($2 in at) {at[$2] = $1} {last = $1; step = $1 - previous; previous = $1}
  END {if ((6 in at) && (9 in at) && (13 in at))
         printf "%.1f %.1f %.1f %.1f", at[6] / 44100, at[9] / 44100, at[13] / 44100, (last + step) / 44100}' "$rows")
rm -f "$rows" "$rows.wav"
read -r bridge credits hint end <<<"${phases:-38.7 58.0 83.8 87.0}"
length=${seconds:-$(awk -v e="$end" 'BEGIN {printf "%d", e + 1.5}')}

# A screenshot in the middle of each phase that the run reaches; a short run
# that ends inside the opening gets one half way.
shots=()
while read -r name at; do
  awk -v a="$at" -v l="$length" 'BEGIN {exit !(a < l)}' && shots+=("$name:$at")
done < <(awk -v b="$bridge" -v c="$credits" -v h="$hint" -v e="$end" 'BEGIN {
  printf "opening %.1f\nbridge %.1f\ncredits %.1f\nhint %.1f\n", b / 2, (b + c) / 2, (c + h) / 2, (h + e) / 2}')
[ ${#shots[@]} -gt 0 ] || shots=("opening:$(awk -v l="$length" 'BEGIN {printf "%.1f", l / 2}')")

if [ -z "$seconds" ]; then
  echo "run: no display, so one pass of the song (${end} s) on a virtual display, with a screenshot in each phase"
else
  echo "run: no display, so $length s on a virtual display (SECONDS=$length)"
fi
rm -f "$out"/frostlumen-*.png
e2e_setup 1024x768x24
parec -d nullsink.monitor --format=s16le --rate=44100 --channels=2 --file-format=wav "$out/frostlumen.wav" \
  2>"$E2E_DIR/parec.log" &
recorder=$!
E2E_PIDS+=($recorder)
e2e_start_exe "$exe"
if ! e2e_wait_window "Frostlumen v1.0" 60; then
  cp "$E2E_DIR/wine.log" "$log"
  echo "run: the intro did not open its window; Wine's messages are in $log" >&2
  exit 1
fi
start=$(date +%s.%N)
elapsed() { awk -v s="$start" -v n="$(date +%s.%N)" 'BEGIN {printf "%.1f", n - s}'; }
wait_until() { while awk -v e="$(elapsed)" -v t="$1" 'BEGIN {exit !(e < t)}'; do sleep 0.2; done; }
client=$(xwininfo -id "$E2E_WINDOW" -tree | awk '/^ +0x[0-9a-f]+ .*: \(\) / {print $1; exit}')
taken=()
for shot in "${shots[@]}"; do
  name=${shot%%:*} at=${shot##*:}
  wait_until "$at"
  e2e_running || break
  file=$out/frostlumen-$((${#taken[@]} + 1))-$name.png
  import -display "$DISPLAY" -window "${client:-root}" "$file" 2>>"$E2E_DIR/wine.log" && taken+=("$file ($name, $at s)")
done
wait_until "$length"
e2e_running || echo "run: the intro ended by itself before Escape"
e2e_key Escape
code=$(e2e_wait_exit 30)
kill -INT "$recorder" 2>/dev/null
wait "$recorder" 2>/dev/null
cp "$E2E_DIR/wine.log" "$log"
ending "$code"
for shot in "${taken[@]}"; do echo "screenshot: $shot"; done
echo "sound: $out/frostlumen.wav ($(soxi -D "$out/frostlumen.wav" 2>/dev/null | cut -d. -f1) s)"
echo "Wine's messages: $log"
