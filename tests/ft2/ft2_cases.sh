#!/usr/bin/env bash
# The FT2 profile against FastTracker 2's behaviour: every case module of the
# shared FT2 test folder is rendered by frostlumen-render --profile ft2 and by
# openmpt123 (the black-box reference: linear interpolation, 44,100 Hz, one
# pass), and the two renders are compared window by window (wavcompare: 50 ms
# windows, spectral distance). A case passes when its renders last the same
# (within 0.25 s; openmpt123 plays 0.1 s past the last row) and at most one
# window in fifty lies above the tolerance. The cases this player is known to
# fail are named below with the reason; the test fails only on a result that
# differs from this table, either way.
#
# usage: ft2_cases.sh NATIVE_BUILD CASE_FOLDER
set -uo pipefail
build=$1
cases=$2
if [ ! -d "$cases" ]; then
  echo "skip: no FT2 case folder at $cases"
  exit 77
fi
render="$build/tools/render/frostlumen-render"
compare="$build/tools/wavcompare/wavcompare"
command -v openmpt123 >/dev/null || { echo "FAIL: openmpt123 is not installed (tools/setup.sh installs it)"; exit 1; }

# The largest distance at which two players still agree: the 98th percentile
# of the window distances between openmpt123 and xmp over the corpus, as
# bench/peers/peer-agreement.sh prints it (0.117), rounded up.
tolerance=0.12

# case|why the FT2 profile does not yet play it as FastTracker 2 did
known_failures='
3xx-no-old-samp-noft|the offset past the end stops the note as in FT2, but the next note starts a little apart from the reference: its first window lies just above the tolerance (0.13)
3xxins|an instrument number next to a tone portamento means the playing instrument, and resets its envelopes
EnvOff|the envelope ends one tick later in FT2 (the position moves on before the point is read)
GlobalVolume|openmpt123 applies the global volume to the whole mix at once, which the case page says it cannot help; FT2 applies it per channel as the pattern is read
NoteLimit|a note whose transposed value falls outside the range is wiped, the instrument kept
NoteOffFade|a fade-out speed of 32767 after a key-off without an envelope: the reference does not fade the note to silence, which a plain fade-out does; how FT2 wraps it is not known
Off-Porta|key-off and fade-out are not reset by a portamento note without an instrument
PanSustainRelease|a panning envelope that reached its sustain point before the key-off is never released
PatLoop-Infinite|an endless pattern loop: the reference ends it after 0.82 s, this renderer plays on to the first row played twice (0.96 s)
PatLoop-Various|with the loop start row carried into the next pattern the FT2 profile never comes back to a row it played outside a loop, so the pass runs to its 10-minute bound; how FT2 combines loops with breaks and jumps here is not modelled
PatternDelay-NoteDelay|each channel alone agrees with the reference, but two channels play one sample in unison and the players start them a fraction of a millisecond apart, so their sum differs
Porta-Pickup|an instrument number does not reset the portamento target
RetrigFade|key-off with an instrument number next to a retrigger keeps fading out
SampleChange|a new sample is taken on a note without instrument, the old instrument settings kept
TremoloVibrato|the tremolo follows FT2 (the ramp turned over by the vibrato phase, the offset set on the row tick too) and the level of every tick agrees; 5 windows where the note falls silent stay above the tolerance because the sample of the FT2 recording (finetune -28) plays 1/32 semitone apart: openmpt123 drops the lower three bits of the finetune in linear mode for this module saved by FT2, as FT2 did, and with that rule the case passes, but it breaks Tremor and PatLoop-Nested, saved by OpenMPT 1.20, which openmpt123 plays with the finetune in full
TremorRecover|openmpt123 lets the volume commands after a tremor through (its case page says it does not); the left channel of this render follows the FT2 recording on the right
delaycut|note delays combined with key-offs and note cuts follow FT2
keyoff+instr|the key-off with an instrument number follows FT2 now, but the looping volume envelopes of its second and fourth patterns differ from the reference at their notes
'

known_reason() {
  printf '%s\n' "$known_failures" | awk -F'|' -v n="$1" '$1 == n { print $2; exit }'
}

work=$(mktemp -d /tmp/frostlumen-ft2.XXXXXX)
trap 'rm -rf "$work"' EXIT
unexpected=0
passed=0
total=0
printf '%-26s %8s %6s %7s %7s  %s\n' case windows above ours_s ref_s result
for module in "$cases"/*.xm; do
  name=$(basename "$module" .xm)
  total=$((total + 1))
  cp "$module" "$work/case.xm"
  if ! "$render" --profile ft2 "$work/case.xm" --force -o "$work/ours.wav" 2>"$work/err"; then
    echo "FAIL $name: frostlumen-render: $(head -n 1 "$work/err")"; unexpected=$((unexpected + 1)); continue
  fi
  if ! openmpt123 --batch --quiet --filter 2 --samplerate 44100 --no-float --dither 0 --repeat 0 --force \
      -o "$work/ref.wav" "$work/case.xm" >/dev/null 2>"$work/err"; then
    echo "FAIL $name: openmpt123: $(head -n 1 "$work/err")"; unexpected=$((unexpected + 1)); continue
  fi
  read -r windows above largest ours ref < <("$compare" --summary "$tolerance" "$work/ref.wav" "$work/ours.wav")
  if [ -z "${ref:-}" ]; then
    echo "FAIL $name: wavcompare gave no figures"; unexpected=$((unexpected + 1)); continue
  fi
  result=$(awk -v w="$windows" -v a="$above" -v o="$ours" -v r="$ref" \
    'BEGIN { d = o - r; if (d < 0) d = -d; print (w > 0 && d <= 0.25 && a <= int(w / 50)) ? "pass" : "fail" }')
  reason=$(known_reason "$name")
  if [ "$result" = pass ]; then
    passed=$((passed + 1))
    if [ -n "$reason" ]; then verdict="UNEXPECTED pass (the table names it: $reason)"; unexpected=$((unexpected + 1))
    else verdict=pass; fi
  elif [ -n "$reason" ]; then
    verdict="known failure: $reason"
  else
    verdict="UNEXPECTED failure (largest distance $largest)"; unexpected=$((unexpected + 1))
  fi
  printf '%-26s %8s %6s %7s %7s  %s\n' "$name" "$windows" "$above" "$ours" "$ref" "$verdict"
done
echo "$passed of $total cases pass; $unexpected unexpected results"
[ "$total" -gt 0 ] && [ "$unexpected" = 0 ]
