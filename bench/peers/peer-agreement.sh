#!/usr/bin/env bash
# How far two other players agree with each other, and how far this player
# agrees with them, over the corpus: each module is rendered once by openmpt123
# and xmp (linear interpolation, 44,100 Hz, one pass) and by frostlumen-render
# in both profiles, and the renders are compared in 50 ms windows (wavcompare).
# Prints the distribution of the distances between the two peers, the
# tolerance it gives (their 98th percentile: the distance within which two
# sound players agree on all but the windows where one of them plays the
# module differently), and for each profile the share of the windows where the
# peers agree (the consensus) in which this player agrees with openmpt123 too.
# It does so for two measures: the stereo distance (both channels' band
# energies summed) and the per-channel one (wavcompare --per-channel: the
# larger of the two channels' own distances), each with its own tolerance.
# Last, the real-module measure: the same shares with each measure's
# tolerance at the peers' 90th percentile instead, the stricter figure by
# which the FT2 profile is held to the peers on modules nobody tuned it to.
#
# With --ft2-copy, the FT2 profile is compared with openmpt123's render of
# the module as the FT2 cases' reference copy marks it (tests/ft2's
# reference-copy: the tracker field naming FastTracker v2.00, the song name
# padded with spaces, no extensions past the last sample), which openmpt123
# plays by its FT2 rules, instead of by the rules of the tracker that saved
# the module; the consensus and the intro profile's comparison stay with
# openmpt123's render of the module itself.
#
# usage: bench/peers/peer-agreement.sh [--ft2-copy] NATIVE_BUILD [CORPUS_DIR]
set -uo pipefail
ft2Copy=0
if [ "${1:-}" = --ft2-copy ]; then
  ft2Copy=1
  shift
fi
build=${1:?usage: peer-agreement.sh [--ft2-copy] NATIVE_BUILD [CORPUS_DIR]}
corpus=${2:-${FROSTLUMEN_CORPUS_DIR:-build/corpus}}
render="$build/apps/render/frostlumen-render"
compare="$build/tools/wavcompare/wavcompare"
copy="$build/tests/ft2/reference-copy"
[ $ft2Copy = 0 ] || [ -x "$copy" ] || { echo "no reference-copy in '$build' (build it with make build)"; exit 1; }
ls "$corpus"/*.xm >/dev/null 2>&1 || { echo "no modules in '$corpus'; fetch them with make corpus"; exit 1; }
for tool in openmpt123 xmp; do
  command -v $tool >/dev/null || { echo "$tool is not installed (tools/setup.sh installs it)"; exit 1; }
done
work=$(mktemp -d /tmp/frostlumen-peers.XXXXXX)
trap 'rm -rf "$work"' EXIT
failed=0
# One line per window of every module: the module, then peer, intro and ft2
# distances by the stereo measure, then the same by the per-channel measure.
: >"$work/all"
peer() {
  openmpt123 --batch --quiet --filter 2 --samplerate 44100 --no-float --dither 0 --repeat 0 --force -o "$1" "$2" \
    >/dev/null 2>&1
}
for module in "$corpus"/*.xm; do
  name=$(basename "$module" .xm)
  peer "$work/omp.wav" "$module" &&
    if [ $ft2Copy = 1 ]; then
      "$copy" "$module" "$work/copy.xm" && peer "$work/ft2ref.wav" "$work/copy.xm"
    else
      ln -sf omp.wav "$work/ft2ref.wav"
    fi &&
    xmp -q -i linear -f 44100 -t 600 -o "$work/xmp.wav" "$module" >/dev/null 2>&1 &&
    "$render" --profile intro "$module" --force -o "$work/intro.wav" 2>/dev/null &&
    "$render" --profile ft2 "$module" --force -o "$work/ft2.wav" 2>/dev/null ||
    { echo "a render of $name failed"; failed=1; continue; }
  for other in xmp intro ft2; do
    reference=omp
    [ $other = ft2 ] && reference=ft2ref
    "$compare" "$work/$reference.wav" "$work/$other.wav" >"$work/$other.stereo"
    "$compare" --per-channel "$work/$reference.wav" "$work/$other.wav" >"$work/$other.channel"
  done
  # Windows beyond the end of any one render are left out.
  paste "$work/xmp.stereo" "$work/intro.stereo" "$work/ft2.stereo" \
    "$work/xmp.channel" "$work/intro.channel" "$work/ft2.channel" |
    awk -v m="$name" 'NF == 6 { print m, $1, $2, $3, $4, $5, $6 }' >>"$work/all"
  rm -f "$work"/*.wav "$work/copy.xm"
done
# The distribution of the peer distances of one measure (column k) and its
# tolerance, the 98th percentile.
calibrate() {
  sort -g -k"$1" "$work/all" | awk -v k="$1" -v label="$2" '
    { d[NR] = $k }
    END {
      n = NR
      printf "%s peer distances (openmpt123 against xmp) over %d windows:", label, n
      split("50 75 90 95 98 99", q, " ")
      for (i = 1; i <= 6; i++) printf " p%s %.4f", q[i], d[int(n * q[i] / 100)]
      printf "\n%s tolerance (p98): %.4f\n", label, d[int(n * 0.98)]
      printf "%s tolerance (p90): %.4f\n", label, d[int(n * 0.90)]
    }'
}
calibrate 2 stereo | tee "$work/calibration"
calibrate 5 per-channel | tee -a "$work/calibration"
stereoTolerance=$(awk '/^stereo tolerance \(p98\)/ { print $4 }' "$work/calibration")
channelTolerance=$(awk '/^per-channel tolerance \(p98\)/ { print $4 }' "$work/calibration")
stereoStrict=$(awk '/^stereo tolerance \(p90\)/ { print $4 }' "$work/calibration")
channelStrict=$(awk '/^per-channel tolerance \(p90\)/ { print $4 }' "$work/calibration")
# Per module and overall, for each measure: the windows where the peers agree,
# and the share of them in which each profile agrees with openmpt123 too.
awk -v t="$stereoTolerance" -v u="$channelTolerance" '
  { m = $1
    if ($2 <= t) { agree[m]++; all++; if ($3 <= t) { intro[m]++; s++ } if ($4 <= t) { ft2[m]++; f++ } }
    if ($5 <= u) { agreeC[m]++; allC++; if ($6 <= u) { introC[m]++; sC++ } if ($7 <= u) { ft2C[m]++; fC++ } } }
  !($1 in seen) { seen[$1] = 1; order[++count] = $1 }
  END {
    printf "%-36s %9s %8s %8s  %9s %8s %8s\n", "module", "consensus", "intro %", "ft2 %", "per-chan", "intro %", "ft2 %"
    for (i = 1; i <= count; i++) {
      m = order[i]; a = agree[m] ? agree[m] : 0; c = agreeC[m] ? agreeC[m] : 0
      printf "%-36s %9d %8.2f %8.2f  %9d %8.2f %8.2f\n", m, a, a ? 100 * intro[m] / a : 0, a ? 100 * ft2[m] / a : 0,
        c, c ? 100 * introC[m] / c : 0, c ? 100 * ft2C[m] / c : 0
    }
    printf "agreement with the peer consensus over %d windows: intro %.2f %%, ft2 %.2f %%\n", all, 100 * s / all, 100 * f / all
    printf "per-channel agreement with the peer consensus over %d windows: intro %.2f %%, ft2 %.2f %%\n", allC,
      100 * sC / allC, 100 * fC / allC
  }' "$work/all"
# The real-module measure: the peers' p90 tolerance for both the consensus
# and the agreement, per module and overall.
awk -v t="$stereoStrict" -v u="$channelStrict" '
  { m = $1 }
  !($1 in seen) { seen[$1] = 1; order[++count] = $1 }
  $2 <= t { agree[m]++; all++; if ($3 <= t) { intro[m]++; s++ } if ($4 <= t) { ft2[m]++; f++ } }
  $5 <= u { agreeC[m]++; allC++; if ($6 <= u) { introC[m]++; sC++ } if ($7 <= u) { ft2C[m]++; fC++ } }
  END {
    printf "at the p90 tolerances:\n"
    printf "%-36s %9s %8s %8s  %9s %8s %8s\n", "module", "consensus", "intro %", "ft2 %", "per-chan", "intro %", "ft2 %"
    for (i = 1; i <= count; i++) {
      m = order[i]; a = agree[m] ? agree[m] : 0; c = agreeC[m] ? agreeC[m] : 0
      printf "%-36s %9d %8.2f %8.2f  %9d %8.2f %8.2f\n", m, a, a ? 100 * intro[m] / a : 0, a ? 100 * ft2[m] / a : 0,
        c, c ? 100 * introC[m] / c : 0, c ? 100 * ft2C[m] / c : 0
    }
    printf "real-module measure (p90 tolerance %.4f) over %d windows: intro %.2f %%, ft2 %.2f %%\n", t, all,
      100 * s / all, 100 * f / all
    printf "real-module measure per channel (p90 tolerance %.4f) over %d windows: intro %.2f %%, ft2 %.2f %%\n", u,
      allC, 100 * sC / allC, 100 * fC / allC
  }' "$work/all"
exit $failed
