#!/usr/bin/env bash
# Renders the embedded song and a few corpus modules (8 to 32 channels) to WAV
# with frostlumen-render, xmp and openmpt123, each as a whole process, and
# prints the median wall time of several runs (the three players' runs
# alternate, so that a change of load on the machine falls on all of them) and
# our speed-up over the faster of the two others.
# Then the ratio to xmp in CPU time (user + system, which a busy machine
# disturbs far less than wall time) over the corpus's five densest modules:
# those with the most voice-frames per second (render-voiceframes), each
# rendered for the whole seconds of one pass by both players in turn, into a
# fresh file in a RAM folder each time; with our CPU time per voice-frame.
# Then runs the pre-render benchmark (render-prerender).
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

# cpu_ms COMMAND...: "USER SYS" CPU milliseconds of one run ("failed" when the
# command fails).
cpu_ms() {
  local TIMEFORMAT='%3U %3S' times
  times=$( { time "$@" >/dev/null 2>&1 || echo failed >&2; } 2>&1 )
  case "$times" in *failed*) echo failed; return ;; esac
  awk '{printf "%.1f %.1f", $1 * 1000, $2 * 1000}' <<<"$times"
}

# median COLUMN LINES...: the median of one column of "USER SYS" lines (3: their sum).
median_of() {
  local column=$1; shift
  case " $* " in *failed*) echo failed; return ;; esac
  printf '%s\n' "$@" | awk -v c="$column" '{print c == 3 ? $1 + $2 : $c}' | sort -n |
    awk '{a[NR]=$1} END {printf "%.1f", a[int((NR+1)/2)]}'
}

voiceframes="$build/bench/render/render-voiceframes"
echo
if [ ! -x "$voiceframes" ]; then
  echo "render-bench: no $voiceframes"
  failures=$((failures + 1))
else
  # voice-frames per second of one pass, for every corpus module
  density=()
  for file in "$corpus"/*.xm; do
    seconds=$("$render" --info "$file" 2>/dev/null | sed -n 's/^duration: //p')
    [ -n "$seconds" ] || continue
    read -r frames _ < <("$voiceframes" "$file" "$seconds") || continue
    density+=("$(awk -v v="$frames" -v s="$seconds" 'BEGIN {printf "%.0f", v / s}') $(basename "$file" .xm) $seconds $frames")
  done
  echo "CPU time (user + system, median of $runs pairs, ours and xmp in turn) on the five densest corpus modules"
  printf '%-36s %4s %6s %7s %11s %11s %11s %11s %7s %8s\n' module chan audio_s voices ours_user ours_sys \
    xmp_user xmp_sys ratio ns/vframe
  ratios=()
  while read -r _ name seconds frames; do
    whole=${seconds%.*}
    [ "$whole" -ge 1 ] 2>/dev/null || continue
    cp "$corpus/$name.xm" "$work/$name.xm"
    channels=$(od -An -tu2 -j68 -N2 "$work/$name.xm" | tr -d ' ')
    read -r counted _ < <("$voiceframes" "$work/$name.xm" "$whole")
    ours=() theirs=()
    for ((i = 0; i < runs; i++)); do
      rm -f "$work/ours.wav" "$work/xmp.wav"
      ours+=("$(cpu_ms "$render" --seconds "$whole" -o "$work/ours.wav" "$work/$name.xm")")
      theirs+=("$(cpu_ms xmp -q -t "$whole" -o "$work/xmp.wav" -f 44100 -i linear "$work/$name.xm")")
    done
    rm -f "$work/ours.wav" "$work/xmp.wav"
    ours_cpu=$(median_of 3 "${ours[@]}") xmp_cpu=$(median_of 3 "${theirs[@]}")
    if [ "$ours_cpu" = failed ] || [ "$xmp_cpu" = failed ]; then
      failures=$((failures + 1))
      echo "$name: a render failed"
      continue
    fi
    ratio=$(awk -v o="$ours_cpu" -v x="$xmp_cpu" 'BEGIN {if (o > 0) printf "%.2f", x / o; else print "-"}')
    ratios+=("$ratio")
    printf '%-36s %4s %6s %7.2f %11s %11s %11s %11s %7s %8.3f\n' "$name" "$channels" "$whole" \
      "$(awk -v v="$counted" -v s="$whole" 'BEGIN {print v / s / 44100}')" \
      "$(median_of 1 "${ours[@]}")" "$(median_of 2 "${ours[@]}")" \
      "$(median_of 1 "${theirs[@]}")" "$(median_of 2 "${theirs[@]}")" "${ratio}x" \
      "$(awk -v c="$ours_cpu" -v v="$counted" 'BEGIN {print c * 1e6 / v}')"
  done < <(printf '%s\n' "${density[@]}" | sort -rn | head -5)
  printf '%s\n' "${ratios[@]}" | awk '$1 != "-" {n++; l += log($1); if (!m || $1 < m) m = $1}
    END {if (n) printf "ratio to xmp: lowest %.2fx, geometric mean %.2fx (goal: 4x)\n", m, exp(l / n)}'
  echo "(CPU times in ms; voices: sounding voices on average; ns/vframe: our CPU time per voice-frame)"
fi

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
