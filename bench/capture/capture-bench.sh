#!/usr/bin/env bash
# Capture speed of frostlumen-capture: SECONDS seconds of the intro (default 20)
# at 640x480 and 1920x1440 and 60 frames per second, to .mp4 (H.264 + AAC and the
# FLAC beside it) and to .mkv (FFV1 + FLAC), each the median wall time of RUNS
# runs (default 3). Prints frames per second of capture, the speed against real
# time and the file sizes per second of video.
#   [BENCH_DIR=DIR] bench/capture/capture-bench.sh NATIVE_BUILD_DIR [SECONDS] [RUNS]
set -uo pipefail
build=${1:?usage: capture-bench.sh NATIVE_BUILD_DIR [SECONDS] [RUNS]}
seconds=${2:-20}
runs=${3:-3}
capture="$build/apps/capture/frostlumen-capture"
[ -x "$capture" ] || { echo "capture-bench: no $capture (build the native tree first)"; exit 1; }
bench_dir=${BENCH_DIR:-/dev/shm}
[ -d "$bench_dir" ] && [ -w "$bench_dir" ] || bench_dir=/tmp
work=$(mktemp -d "$bench_dir/frostlumen-capture-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

now() { date +%s%N; }

echo "capture of ${seconds} s at 60 fps, median of $runs runs; load average $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores"
printf '%-10s %-5s %10s %10s %10s %14s\n' size file "wall s" "frames/s" "x real" "MB per minute"
frames=$(awk -v s="$seconds" 'BEGIN { n = int(s * 44100 + 0.5); printf "%d", int((n * 60 + 44099) / 44100) }')
for size in 640x480 1920x1440; do
  for kind in mp4 mkv; do
    times=()
    for ((run = 0; run < runs; run++)); do
      start=$(now)
      "$capture" --seconds "$seconds" --size "$size" --force -o "$work/bench.$kind" >/dev/null 2>&1 ||
        { echo "capture-bench: capture at $size to .$kind failed"; exit 1; }
      times+=($(( ($(now) - start) / 1000000 )))
    done
    median=$(printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
    bytes=$(cat "$work"/bench.* | wc -c)
    awk -v ms="$median" -v frames="$frames" -v s="$seconds" -v bytes="$bytes" -v size="$size" -v kind="$kind" \
      'BEGIN { printf "%-10s %-5s %10.2f %10.1f %10.2f %14.1f\n", size, kind, ms / 1000, frames * 1000 / ms,
               s * 1000 / ms, bytes / 1e6 / s * 60 }'
    rm -f "$work"/bench.*
  done
done
