#!/usr/bin/env bash
# Renders the embedded song and a few corpus modules (8 to 32 channels) to WAV
# with frostlumen-render, xmp and openmpt123, each as a whole process, and
# prints the median wall time of several runs (the three players' runs
# alternate, so that a change of load on the machine falls on all of them) and
# our speed-up over the faster of the two others. Then runs the pre-render benchmark (render-prerender).
# The modules come from the build's corpus folder (FROSTLUMEN_CORPUS_DIR). Exits
# non-zero when any render or the pre-render benchmark fails.
#   [BENCH_DIR=DIR] bench/render/render-bench.sh NATIVE_BUILD_DIR [RUNS]
set -uo pipefail
build=${1:?usage: render-bench.sh NATIVE_BUILD_DIR [RUNS]}
runs=${2:-5}
corpus=$(sed -n 's/^FROSTLUMEN_CORPUS_DIR:PATH=//p' "$build/CMakeCache.txt" 2>/dev/null)
render="$build/apps/render/frostlumen-render"
[ -x "$render" ] || { echo "render-bench: no $render; build the native tree first"; exit 1; }
# The WAVs go to a RAM file system by default (BENCH_DIR overrides): on disk,
# every run that overwrites the previous run's file waits for that file's
# write-back, which measures the disk rather than the players.
bench_dir=${BENCH_DIR:-/dev/shm}
[ -d "$bench_dir" ] && [ -w "$bench_dir" ] || bench_dir=/tmp
work=$(mktemp -d "$bench_dir/frostlumen-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0

now() { date +%s%N; }

# time_us COMMAND...: the wall time of one run in microseconds ("failed" when
# the command fails).
time_us() {
  local start
  start=$(now)
  "$@" >/dev/null 2>&1 || { echo failed; return; }
  echo $(( ($(now) - start) / 1000 ))
}

# median_ms TIMES...: the median of microsecond times, in milliseconds.
median_ms() {
  case " $* " in *" failed "*) echo failed; return ;; esac
  printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {printf "%.1f", a[int((NR+1)/2)] / 1000}'
}

seconds_of() { soxi -D "$1" 2>/dev/null || echo "?"; }

modules=(bomberclone-data__slice_me_nice heroes-sound-tracks__heroes02 gambas3-examples__music
         criticalmass-data__lg-criti)
for name in "${modules[@]}"; do
  [ -f "$corpus/$name.xm" ] || {
    echo "render-bench: no $name.xm in '$corpus'; fetch the corpus with: bash tools/fetch-corpus.sh ${corpus:-DIR}"
    exit 1
  }
done

printf '%-36s %4s %8s %10s %10s %12s %9s\n' module chan audio_s ours_ms xmp_ms openmpt_ms speed-up
echo "(load average at start: $(cut -d' ' -f1-3 /proc/loadavg); runs of the three players alternate)"
if "$render" --force -o "$work/embedded.wav" >/dev/null 2>&1; then
  times=()
  for ((i = 0; i < runs; i++)); do times+=($(time_us "$render" --force -o "$work/embedded.wav")); done
  printf '%-36s %4s %8.1f %10s %10s %12s %9s\n' "(embedded song)" "-" "$(seconds_of "$work/embedded.wav")" \
    "$(median_ms "${times[@]}")" "-" "-" "-"
  case " ${times[*]} " in *" failed "*) failures=$((failures + 1)) ;; esac
else
  echo "(embedded song): the render failed"
  failures=$((failures + 1))
fi
for name in "${modules[@]}"; do
  cp "$corpus/$name.xm" "$work/$name.xm"
  rm -f "$work/ours.wav"
  channels=$(od -An -tu2 -j68 -N2 "$work/$name.xm" | tr -d ' ')
  ours_t=() xmp_t=() mpt_t=()
  for ((i = 0; i < runs; i++)); do
    ours_t+=($(time_us "$render" "$work/$name.xm" --force -o "$work/ours.wav"))
    xmp_t+=($(time_us xmp -q -o "$work/xmp.wav" -f 44100 -i linear "$work/$name.xm"))
    mpt_t+=($(time_us openmpt123 --quiet --force --render --samplerate 44100 --filter 2 "$work/$name.xm"))
  done
  ours=$(median_ms "${ours_t[@]}") xmp_ms=$(median_ms "${xmp_t[@]}") mpt=$(median_ms "${mpt_t[@]}")
  for median in "$ours" "$xmp_ms" "$mpt"; do [ "$median" = failed ] && failures=$((failures + 1)); done
  speedup=$(awk -v o="$ours" -v x="$xmp_ms" -v m="$mpt" \
    'BEGIN {if (o + 0 <= 0 || x + 0 <= 0 || m + 0 <= 0) {print "-"; exit} f = x < m ? x : m; printf "%.1fx", f / o}')
  printf '%-36s %4s %8.1f %10s %10s %12s %9s\n' "$name" "$channels" "$(seconds_of "$work/ours.wav")" \
    "$ours" "$xmp_ms" "$mpt" "$speedup"
done

if [ -x "$build/bench/render/render-prerender" ]; then
  echo
  # Older Google Benchmark releases take the minimum time without a unit.
  "$build/bench/render/render-prerender" --benchmark_min_time=0.5s 2>/dev/null ||
    "$build/bench/render/render-prerender" || failures=$((failures + 1))
else
  echo "render-bench: no $build/bench/render/render-prerender"
  failures=$((failures + 1))
fi
if [ "$failures" -ne 0 ]; then
  echo "render-bench: $failures failed render(s) or benchmark(s)"
  exit 1
fi
