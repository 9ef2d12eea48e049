#!/usr/bin/env bash
# Starts the intro under 32-bit Wine; Wine's own messages (and those of the
# sound libraries under it) go to OUT/wine.log, at Wine's default level
# (errors and fixmes) unless WINEDEBUG says otherwise.
# With a display ($DISPLAY set) it opens there and runs until Escape. It first
# looks for a sound server and says so when there is none: the intro then runs
# but is silent.
# Without a display it runs on a private virtual display with a private
# PulseAudio null sink for one pass of the song (or SECONDS seconds), saves a
# screenshot in each phase of the show (opening, snow bridge, credits, hint)
# and the sound it played as OUT/frostlumen.wav, then ends it with Escape.
# Either way it ends by saying how the intro ended, and exits with 0 when the
# intro ended as its user ended it (Escape, or a closed window on a display).
# A run that fails exits with 1 after one line that says why; without a
# display it then leaves no screenshot or sound in OUT, only wine.log.
# It holds the Wine prefix's lock for its whole length (as the Wine tests do),
# so it waits while a test uses the prefix, and it ends only a Wine session it
# started itself.
#   tools/run-intro.sh EXE [OUT] [SECONDS]
# FROSTLUMEN_NATIVE_BUILD names the native build whose frostlumen-render gives
# the times of the phases (default build/native); without it the Windows
# frostlumen-render beside EXE gives them, under Wine on the run's own display.
set -uo pipefail
exe=$(realpath "$1")
out=${2:-out}
seconds=${3:-}
here=$(cd "$(dirname "$0")/.." && pwd)
export FROSTLUMEN_WINEPREFIX=${FROSTLUMEN_WINEPREFIX:-$here/build/wineprefix}
native_build=${FROSTLUMEN_NATIVE_BUILD:-$here/build/native}
user_winedebug=${WINEDEBUG-unset}
source "$here/tests/e2e/lib.sh"
mkdir -p "$out"
out=$(realpath "$out")
log=$out/wine.log
wait_note="run: waiting for another run that uses the Wine prefix (a Wine test, 'make run' or a tool) to end"

# Gathers Wine's messages of this run (the renderer's, then the intro's) into
# the log.
keep_log() {
  [ -n "${E2E_DIR:-}" ] || return 0
  cat "$E2E_DIR/render-wine.log" "$E2E_DIR/wine.log" 2>/dev/null >"$log"
}

# A failed run: one line of reason. Without a display nothing of the run stays
# in OUT but Wine's log.
fail() {
  [ -z "${DISPLAY_RUN:-}" ] && rm -f "$out"/frostlumen-*.png "$out/frostlumen.wav"
  keep_log
  if [ -s "$log" ]; then
    echo "run: $1 (Wine's messages are in $log)" >&2
  else
    echo "run: $1" >&2
  fi
  exit 1
}
e2e_setup_failed() { fail "$1"; }

# Wine's messages at its default level, or at the caller's WINEDEBUG.
wine_messages() {
  if [ "$user_winedebug" = unset ]; then unset WINEDEBUG; else export WINEDEBUG=$user_winedebug; fi
}

# Starts the intro and waits for its window; a start that fails ends the run.
started=
start_intro() {
  started=$(date +%s.%N)
  e2e_start_exe "$exe"
  if ! e2e_wait_window "Frostlumen v1.0" 60; then
    if [ -f "$E2E_DIR/exit" ]; then
      fail "the intro exited with code $(cat "$E2E_DIR/exit") after $(elapsed_since "$started") s without opening a window"
    fi
    fail "the intro opened no window within 60 s"
  fi
}
elapsed_since() { awk -v s="$1" -v n="$(date +%s.%N)" 'BEGIN {printf "%.1f", n - s}'; }

# What an exit code means: Escape ends the intro with 27 (the key's code), a
# closed window with 0.
ending() {
  case $1 in
    27) echo "frostlumen ended with Escape (exit code 27)" ;;
    0) echo "frostlumen ended with its window closed (exit code 0)" ;;
  esac
}

# A sound server answers when pactl reaches it (PulseAudio, or PipeWire's
# PulseAudio service) or its socket is there.
sound_server() {
  pactl info >/dev/null 2>&1 && return 0
  [ -S "${XDG_RUNTIME_DIR:-/run/user/$(id -u)}/pulse/native" ]
}

if [ -n "${DISPLAY:-}" ]; then
  DISPLAY_RUN=1
  if ! sound_server; then
    echo "run: no sound server answers ('pactl info' fails and there is no PulseAudio socket)."
    echo "run: the intro runs, but silent; start PulseAudio or PipeWire to hear it."
  fi
  trap e2e_teardown EXIT
  e2e_lock "$wait_note"
  : >"$log"
  E2E_DIR=$(mktemp -d /tmp/frostlumen-e2e.XXXXXX)
  echo $$ >"$E2E_DIR/owner"
  e2e_make_prefix || fail "the Wine prefix $FROSTLUMEN_WINEPREFIX could not be made"
  e2e_wait_session 30 || fail "a Wine session of the prefix that this run did not start is still running after 30 s"
  E2E_SESSION_OURS=1
  export WINEPREFIX=$FROSTLUMEN_WINEPREFIX WINEARCH=win32 WINEDLLOVERRIDES="mscoree,mshtml="
  # The stream latency the headless runs ask for too (see e2e_setup in lib.sh).
  export PULSE_LATENCY_MSEC=${PULSE_LATENCY_MSEC-100}
  wine_messages
  echo "run: frostlumen.exe on display $DISPLAY; Escape ends it (Wine's messages go to $log)"
  if xdpyinfo >/dev/null 2>&1; then
    start_intro
  else
    # A display that the X tools cannot reach: the intro still gets its chance.
    started=$(date +%s.%N)
    e2e_start_exe "$exe"
  fi
  wait "$E2E_PID"
  code=$(cat "$E2E_DIR/exit" 2>/dev/null || echo unknown)
  keep_log
  case $code in
    27 | 0) ending "$code" ;;
    *) fail "the intro ended with exit code $code after $(elapsed_since "$started") s, which is neither Escape (27) nor a closed window (0)" ;;
  esac
  exit 0
fi

if [ -n "$seconds" ] && ! { [[ $seconds =~ ^[0-9]+$ ]] && [ "$seconds" -gt 0 ]; }; then
  echo "run: SECONDS must be a whole number of seconds above 0, not '$seconds'" >&2
  exit 1
fi
E2E_WAIT_NOTE=$wait_note e2e_setup 1024x768x24
wine_messages
rm -f "$out"/frostlumen-*.png "$out/frostlumen.wav"
: >"$log"

# The phases of the show, from the row listing of the song: the seconds at
# which orders 6 (snow bridge), 9 (credits) and 13 (hint) start and the end of
# one pass. The native renderer gives the listing without Wine; otherwise the
# Windows one does, under Wine on this run's display, so that the Wine session
# it starts (which the intro then joins) has that display. The figures of the
# current song stand in when neither gives one.
rows=$E2E_DIR/rows
native_render=$native_build/apps/render/frostlumen-render
windows_render=$(dirname "$exe")/../apps/render/frostlumen-render.exe
if [ -x "$native_render" ]; then
  "$native_render" --rows -o "$rows.wav" >"$rows" 2>/dev/null
elif [ -f "$windows_render" ]; then
  wine "$windows_render" --rows -o "$rows.wav" 2>"$E2E_DIR/render-wine.log" 9>&- | tr -d '\r' >"$rows"
fi
rm -f "$rows.wav"
phases=$(awk '$3 == 0 && !($2 in at) {at[$2] = $1} {last = $1; step = $1 - previous; previous = $1}
  END {if ((6 in at) && (9 in at) && (13 in at))
         printf "%.1f %.1f %.1f %.1f", at[6] / 44100, at[9] / 44100, at[13] / 44100, (last + step) / 44100}' \
  "$rows" 2>/dev/null)
[ -n "$phases" ] || echo "run: no renderer gave the song's row listing; the phases are timed by the current song's figures"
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
sound=$E2E_DIR/sound.wav
parec -d nullsink.monitor --format=s16le --rate=44100 --channels=2 --file-format=wav "$sound" \
  2>"$E2E_DIR/parec.log" 9>&- &
recorder=$!
E2E_PIDS+=($recorder)
start_intro
# The song's clock starts while the window opens.
start=$(date +%s.%N)
wait_until() { while awk -v e="$(elapsed_since "$start")" -v t="$1" 'BEGIN {exit !(e < t)}'; do sleep 0.2; done; }
ended_early() {
  fail "the intro ended by itself with exit code $(cat "$E2E_DIR/exit") after $(elapsed_since "$started") s, before Escape"
}
client=$(xwininfo -id "$E2E_WINDOW" -tree | awk '/^ +0x[0-9a-f]+ .*: \(\) / {print $1; exit}')
taken=()
for shot in "${shots[@]}"; do
  name=${shot%%:*} at=${shot##*:}
  wait_until "$at"
  e2e_running || ended_early
  file=$out/frostlumen-$((${#taken[@]} + 1))-$name.png
  import -display "$DISPLAY" -window "${client:-root}" "$file" 2>>"$E2E_DIR/import.log" ||
    fail "the screenshot of the $name at $at s could not be taken ($(tail -n 1 "$E2E_DIR/import.log"))"
  taken+=("$file ($name, $at s)")
done
wait_until "$length"
e2e_running || ended_early
e2e_key Escape
code=$(e2e_wait_exit 30)
kill -INT "$recorder" 2>/dev/null
wait "$recorder" 2>/dev/null
case $code in
  27) ;;
  timeout) fail "the intro did not end within 30 s of Escape and was stopped" ;;
  *) fail "the intro ended with exit code $code after Escape, not 27" ;;
esac

# The sound: what reached the virtual sink while the intro ran, which must not
# be silence.
peak=$(sox "$sound" -n stat 2>&1 | awk '/^Maximum amplitude/ {print $3}')
[ -n "$peak" ] || fail "no sound was recorded from the virtual sink ($(tail -n 1 "$E2E_DIR/parec.log" 2>/dev/null))"
awk -v p="$peak" 'BEGIN {exit !(p > 0)}' || fail "the sound recorded from the virtual sink is silence: no sound of the intro reached it"
mv "$sound" "$out/frostlumen.wav"
keep_log
ending "$code"
for shot in "${taken[@]}"; do echo "screenshot: $shot"; done
echo "sound: $out/frostlumen.wav ($(soxi -D "$out/frostlumen.wav" 2>/dev/null | cut -d. -f1) s)"
echo "Wine's messages: $log"
