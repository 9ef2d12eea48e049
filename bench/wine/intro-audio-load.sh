#!/usr/bin/env bash
# The intro's sound under Wine, idle and under load: frostlumen.exe runs on its
# own Xvfb display and PulseAudio null sink (tests/e2e/lib.sh); SECONDS seconds of
# the sink's monitor (default 40) are captured and walked frame by frame against
# the native render of the embedded song by audio-gaps, which counts the gaps
# (silences the sink inserted: number, total and longest ms), the jumps (frames
# skipped or heard twice), frames found nowhere, and the render's 20 ms blocks
# not heard whole. Each load is measured RUNS times (default 1); the load is
# LOAD busy processes (default 30; "0" runs idle only), started in this session
# beside Wine's (so in the same scheduling group). The latency of Wine's
# PulseAudio stream is the end-to-end runs' (tests/e2e/lib.sh: 100 ms);
# PULSE_LATENCY_MSEC=N sets another, and PULSE_LATENCY_MSEC= (empty) leaves
# Wine's own (three 10 ms periods), for the figures before. A benchmark, not a
# test: it exits non-zero only when a run could not be made or placed.
#   bench/wine/intro-audio-load.sh NATIVE_BUILD WINDOWS_BUILD [SECONDS] [LOAD] [RUNS]
#   e.g. bash bench/wine/intro-audio-load.sh build/native build/win32 40 30
# The Wine prefix is the project's (FROSTLUMEN_WINEPREFIX, else build/wineprefix),
# made as the end-to-end tests make it; do not run this beside `make test`,
# which uses the same prefix. BENCH_KEEP=DIR keeps each capture there.
set -uo pipefail
native=$(cd "${1:?usage: intro-audio-load.sh NATIVE_BUILD WINDOWS_BUILD [SECONDS] [LOAD] [RUNS]}" && pwd)
windows=$(cd "${2:?usage: intro-audio-load.sh NATIVE_BUILD WINDOWS_BUILD [SECONDS] [LOAD] [RUNS]}" && pwd)
seconds=${3:-40}
load=${4:-30}
runs=${5:-1}
root=$(cd "$(dirname "$0")/../.." && pwd)
render="$native/apps/render/frostlumen-render"
gaps="$native/bench/wine/audio-gaps"
exe="$windows/shell/frostlumen.exe"
for file in "$render" "$gaps" "$exe"; do
  [ -e "$file" ] || { echo "intro-audio-load: no $file (build both trees first)"; exit 1; }
done

work=$(mktemp -d /tmp/frostlumen-audio-load.XXXXXX)
trap 'rm -rf "$work"' EXIT
# The capture starts a few seconds into the song; the render reaches past its end.
"$render" --seconds $((seconds + 60)) --force -o "$work/reference.wav" 2>/dev/null ||
  { echo "intro-audio-load: the render of the embedded song failed"; exit 1; }

# One run in a subshell of its own, so that the end-to-end teardown (display,
# sound server, Wine, the load) runs at its end. Prints audio-gaps' figures.
measure() {
  local busy=$1 capture=$2
  (
    source "$root/tests/e2e/lib.sh"
    e2e_setup 1024x768x24 || exit 1
    echo "pulse_latency_msec: ${PULSE_LATENCY_MSEC:-default}"
    # The sound server and the recorder run at the niceness a desktop's sound
    # server has (-11), so that what is measured is the way from the intro
    # through Wine to the sink, not a recorder or sink starved by the load.
    local i server recorder
    server=$(pgrep -f "pulseaudio .*$E2E_DIR/run/pulse/native")
    [ -n "$server" ] && renice -n -11 -p $server >/dev/null
    for ((i = 0; i < busy; i++)); do
      (while :; do :; done) &
      E2E_PIDS+=($!)
    done
    e2e_start_exe "$exe"
    e2e_wait_window "Frostlumen v1.0" 60 || { echo "intro-audio-load: the intro's window did not appear" >&2; exit 1; }
    sleep 3
    nice -n -11 env -u PULSE_LATENCY_MSEC parec -d nullsink.monitor --format=s16le --rate=44100 --channels=2 --raw \
      >"$capture" 2>"$E2E_DIR/parec.log" &
    recorder=$!
    E2E_PIDS+=($recorder)
    sleep "$seconds"
    kill "$recorder" 2>/dev/null
    wait "$recorder" 2>/dev/null
    e2e_key Escape
    e2e_wait_exit 20 >/dev/null
  ) || return 1
  "$gaps" "$work/reference.wav" "$capture"
}

loads=(0)
[ "$load" -gt 0 ] && loads+=("$load")
echo "intro sound under Wine ($(wine --version 2>/dev/null)): ${seconds} s captured per run, $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg) at the start"
echo "latency: of Wine's PulseAudio stream, ms; gaps: silences inserted (count, total and longest ms); jumps: the"
echo "capture going on elsewhere in the render (frames skipped in all, ms); unknown: frames found nowhere in it;"
echo "blocks: 20 ms blocks of the render within the capture, and those not heard whole"
printf '%-6s %4s %8s %6s %9s %9s %6s %10s %8s %8s %8s\n' load run latency gaps "gaps ms" "longest" jumps "skipped ms" unknown blocks "broken"
status=0
for busy in "${loads[@]}"; do
  for ((run = 1; run <= runs; run++)); do
    capture="$work/capture-$busy-$run.raw"
    if ! figures=$(measure "$busy" "$capture" 2>"$work/run.log"); then
      echo "intro-audio-load: the run with $busy busy processes failed"
      cat "$work/run.log"
      status=1
      continue
    fi
    value() { awk -v key="$1:" '$1 == key { print $2 }' <<<"$figures"; }
    printf '%-6s %4s %8s %6s %9s %9s %6s %10s %8s %8s %8s\n' "$busy" "$run" "$(value pulse_latency_msec)" \
      "$(value gaps)" "$(value gap_total_ms)" \
      "$(value gap_longest_ms)" "$(value jumps)" "$(value skipped_ms)" "$(value unknown_frames)" "$(value blocks)" \
      "$(value blocks_not_whole)"
    if [ -n "${BENCH_KEEP:-}" ]; then mkdir -p "$BENCH_KEEP" && cp "$capture" "$BENCH_KEEP/"; fi
    rm -f "$capture"
  done
done
exit $status
