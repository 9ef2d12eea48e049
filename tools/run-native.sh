#!/usr/bin/env bash
# Starts the native intro (build/native/shell-native/frostlumen).
# With a display ($DISPLAY set) it opens there and runs until Escape, saying
# first when no sound server answers (the intro then runs, but silent).
# Without a display it runs on a private virtual display with a private
# PulseAudio null sink for one pass of the song (or SECONDS seconds), saves a
# screenshot in the middle of each phase as OUT/frostlumen-native-*.png and the
# sound it played as OUT/frostlumen-native.wav, then ends it with Escape.
# Either way it ends by saying how the intro ended.
#   tools/run-native.sh INTRO RENDER [OUT] [SECONDS]
set -uo pipefail
intro=$(realpath "$1")
render=$(realpath "$2")
out=${3:-out}
seconds=${4:-}
here=$(cd "$(dirname "$0")/.." && pwd)
source "$here/tools/native-session.sh"
mkdir -p "$out"
out=$(realpath "$out")
log=$out/frostlumen-native.log

ending() {
  case $1 in
    27) echo "frostlumen ended with Escape (exit code 27)" ;;
    0) echo "frostlumen ended with its window closed (exit code 0; the same code follows a start-up failure, see $log)" ;;
    timeout) echo "frostlumen did not end within 20 s of Escape and was stopped" ;;
    *) echo "frostlumen ended with exit code $1, which is neither Escape (27) nor a close (0): see $log" ;;
  esac
}

if [ -n "${DISPLAY:-}" ]; then
  if ! pactl info >/dev/null 2>&1 && [ ! -S "${XDG_RUNTIME_DIR:-/run/user/$(id -u)}/pulse/native" ]; then
    echo "run-native: no sound server answers ('pactl info' fails and there is no PulseAudio socket)."
    echo "run-native: the intro runs, but silent; start PulseAudio or PipeWire to hear it."
  fi
  echo "run-native: frostlumen on display $DISPLAY; Escape ends it (its messages go to $log)"
  "$intro" 2>"$log"
  ending $?
  exit 0
fi

# The phases from the song's row listing: where orders 6, 9 and 13 start, and
# the end of one pass.
rows=$(mktemp /tmp/frostlumen-rows.XXXXXX)
"$render" --rows --force -o "$rows.wav" >"$rows" 2>/dev/null
phases=$(awk '$3 == 0 && !($2 in at) {at[$2] = $1} {last = $1; step = $1 - previous; previous = $1}
  END {if ((6 in at) && (9 in at) && (13 in at))
         printf "%.1f %.1f %.1f %.1f", at[6] / 44100, at[9] / 44100, at[13] / 44100, (last + step) / 44100}' "$rows")
rm -f "$rows" "$rows.wav"
read -r bridge credits hint end <<<"${phases:-38.7 58.0 83.8 87.0}"
length=${seconds:-$(awk -v e="$end" 'BEGIN {printf "%d", e + 1.5}')}
echo "run-native: no display, so $length s on a virtual display with a null sink, with a screenshot in each phase reached"

native_setup || exit 1
rm -f "$out"/frostlumen-native-*.png
parec -d nullsink.monitor --format=s16le --rate=44100 --channels=2 --file-format=wav "$out/frostlumen-native.wav" \
  2>/dev/null &
recorder=$!
NATIVE_PIDS+=($recorder)
"$intro" 2>"$log" &
pid=$!
NATIVE_PIDS+=($pid)
window=$(native_window "Frostlumen v1.0") || { echo "run-native: the intro did not open its window (see $log)" >&2; exit 1; }
start=$(date +%s.%N)
elapsed() { awk -v s="$start" -v n="$(date +%s.%N)" 'BEGIN {printf "%.1f", n - s}'; }
wait_until() { while awk -v e="$(elapsed)" -v t="$1" 'BEGIN {exit !(e < t)}'; do sleep 0.2; done; }
taken=()
while read -r name at; do
  awk -v a="$at" -v l="$length" 'BEGIN {exit !(a < l)}' || continue
  wait_until "$at"
  kill -0 "$pid" 2>/dev/null || break
  file=$out/frostlumen-native-$((${#taken[@]} + 1))-$name.png
  import -display "$DISPLAY" -window "$window" "$file" 2>>"$log" && taken+=("$file ($name, $at s)")
done < <(awk -v b="$bridge" -v c="$credits" -v h="$hint" -v e="$end" -v l="$length" 'BEGIN {
  # A short run that ends inside the opening gets one screenshot half way.
  if (b / 2 >= l) { printf "opening %.1f\n", l / 2; exit }
  printf "opening %.1f\nbridge %.1f\ncredits %.1f\nhint %.1f\n", b / 2, (b + c) / 2, (c + h) / 2, (h + e) / 2}')
wait_until "$length"
xdotool windowfocus --sync "$window" 2>/dev/null
xdotool keydown Escape; sleep 0.3; xdotool keyup Escape
native_wait "$pid" 20
kill -INT "$recorder" 2>/dev/null
wait "$recorder" 2>/dev/null
ending "$NATIVE_CODE"
for shot in "${taken[@]}"; do echo "screenshot: $shot"; done
echo "sound: $out/frostlumen-native.wav"
