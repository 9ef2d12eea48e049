#!/usr/bin/env bash
# Remakes the song check's yardstick from the test corpus: renders the
# well-produced modules below with openmpt123 (a general-purpose player, used as
# a black box) at 44,100 Hz, measures each with `songcheck --measure` and prints
# each module's figures, then the median of each octave band and the quartiles
# and median of the momentary range and the onsets, in the order of
# tools/songcheck/yardstick.cpp.
#   tools/yardstick.sh [BUILD-DIR] [CORPUS-DIR]   (defaults build/native, build/corpus)
# The modules: full-length songs (45 s or more) whose bands from 63 Hz to 8 kHz
# all lie within 20 dB of their strongest; the corpus's jingles, its loop and its
# dark or band-limited songs (heroes08, dali, mph) are left out.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build/native}
corpus=${2:-$here/build/corpus}
modules="ballz-data__finalman-quickie bomberclone-data__slice_me_nice bomberclone-data__zb-tnt ceferino-data__menu
criticalmass-data__lg-criti dodgindiamond2__bgm1 flobopuyo__flobopuyo_game2 gambas3-examples__music gemdropx__2force
heroes-sound-tracks__heroes01 heroes-sound-tracks__heroes02 solarwolf__arg"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for m in $modules; do
  cp "$corpus/$m.xm" "$work/$m.xm"
done
(cd "$work" && openmpt123 --quiet --render --samplerate 44100 --no-float --force ./*.xm > /dev/null)
"$build/tools/songcheck/songcheck" --measure "$work"/*.wav | tee "$work/figures"
awk 'NR > 1 {
       for (b = 2; b <= 11; b++) band[b, NR] = $b
       range[NR] = $12; onsets[NR] = $13; n = NR
     }
     function sorted(src, dst, count,   i, j, t) {
       for (i = 2; i <= count; i++) dst[i - 1] = src[i]
       for (i = 1; i < count - 1; i++) for (j = i + 1; j <= count - 1; j++) if (dst[j] < dst[i]) { t = dst[i]; dst[i] = dst[j]; dst[j] = t }
     }
     function quantile(a, count, p,   at, low) { at = 1 + p * (count - 1); low = int(at); return a[low] + (a[low + 1] - a[low]) * (at - low) }
     END {
       m = n - 1
       printf "bands median:"
       for (b = 2; b <= 11; b++) { for (i = 2; i <= n; i++) col[i] = band[b, i]; sorted(col, s, n); printf " %.1f", quantile(s, m, 0.5) }
       printf "\n"
       sorted(range, r, n); printf "momentary range quartiles and median: %.2f %.2f %.2f\n", quantile(r, m, 0.25), quantile(r, m, 0.5), quantile(r, m, 0.75)
       sorted(onsets, o, n); printf "onsets quartiles and median: %.2f %.2f %.2f\n", quantile(o, m, 0.25), quantile(o, m, 0.5), quantile(o, m, 0.75)
     }' "$work/figures"
