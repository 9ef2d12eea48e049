#!/usr/bin/env bash
# The FT2 profile against FastTracker 2's behaviour: every case module of the
# shared FT2 test folder is rendered by frostlumen-render --profile ft2 and by
# openmpt123 (the black-box reference: linear interpolation, 44,100 Hz, one
# pass), and the two renders are compared window by window (wavcompare: 50 ms
# windows, spectral distance, channel by channel: a window's distance is the
# larger of its left and right channels' distances, so that a difference on
# one side counts fully). Two renders agree when they last the same (within
# 0.25 s; openmpt123 plays 0.1 s past the last row) and at most one window in
# fifty lies above the tolerance.
#
# Most cases play the player's own computation on the left and a recording of
# FastTracker 2's output on the right, so the suite's own check is whether the
# two sides of our render agree: wavcompare --sides, by the same tolerance and
# window rule. The table prints it for every case, as information, since some
# cases are built otherwise (the recording elsewhere, or none).
#
# A case passes by one of two routes: our render agrees with openmpt123's, or
# the case is one the suite's page says openmpt123's library plays unlike FT2
# (named below) and our left channel agrees with FT2's recording on the right.
# The cases this player is known to fail are named below with the reason; the
# test fails only on a result that differs from that table, either way.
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
# of the per-channel window distances between openmpt123 and xmp over the
# corpus, as bench/peers/peer-agreement.sh prints it (0.1606), rounded up.
# Both routes below use it: the comparison with openmpt123 and that of our
# left channel with our right, which is one channel against one already.
tolerance=0.17

# case|what the suite's page says of the reference: it marks these "OpenMPT
# currently fails this test". Only these may pass by FT2's recording instead.
reference_differs='
GlobalVolume|OpenMPT applies the global volume to the whole mix, where FT2 applies it to each channel as it reads the pattern, so channels left of the command take a new value only on the next tick
PatLoop-Nested|OpenMPT may not play these nested loops as FT2, which itself seems to play them differently every time
SampleChange|OpenMPT does not switch the sample on a note without instrument as FT2, which keeps the old instrument settings
TremorRecover|OpenMPT lets an instrument number end a tremor mute, but not a volume command, which FT2 lets through too
'

# case|why the FT2 profile does not yet play it as FastTracker 2 did
known_failures='
3xx-no-old-samp-noft|the offset past the end stops the note as in FT2, but the next note starts a little apart from the reference: its first window lies just above the tolerance (0.174 on one channel)
3xxins|an instrument number next to a tone portamento means the playing instrument, and resets its envelopes
ArpeggioClamp|arpeggio notes are clamped at note 96 with finetune 0, apart from the base note
EnvOff|the envelope ends one tick later in FT2 (the position moves on before the point is read)
FreqWraparound|FT2 limits the period on slides up only, and lets a slide down wrap around at 65536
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
TremoloVibrato|the ramp-down tremolo is turned over by the vibrato position
delaycut|note delays combined with key-offs and note cuts follow FT2
finetune|FT2 keeps the full precision of the finetune, where the FT2 profile still halves and truncates it: the pitch of the note is a little off on the left, so a window in twenty lies above the tolerance (largest 0.23)
keyoff+instr|the key-off with an instrument number follows FT2 now, but the looping volume envelopes of its second and fourth patterns differ from the reference at their notes
'

# The reason of a case in one of the tables above.
reason_in() {
  printf '%s\n' "$1" | awk -F'|' -v n="$2" '$1 == n { print $2; exit }'
}

# Whether a wavcompare summary (windows above largest length length) is an
# agreement: the lengths within 0.25 s, at most one window in fifty above.
agrees() {
  awk -v w="$1" -v a="$2" -v o="$4" -v r="$5" \
    'BEGIN { d = o - r; if (d < 0) d = -d; print (w > 0 && d <= 0.25 && a <= int(w / 50)) ? 1 : 0 }'
}

work=$(mktemp -d /tmp/frostlumen-ft2.XXXXXX)
trap 'rm -rf "$work"' EXIT
unexpected=0
passed=0
byRecording=0
sidesAgree=0
total=0
printf '%-24s %7s %5s %7s %6s %6s  %s\n' case windows above l/r_abv ours_s ref_s result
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
  read -r windows above largest refSeconds oursSeconds < <("$compare" --summary "$tolerance" --per-channel "$work/ref.wav" "$work/ours.wav")
  read -r sideWindows sideAbove sideLargest sideSeconds _ < <("$compare" --summary "$tolerance" --sides "$work/ours.wav")
  if [ -z "${oursSeconds:-}" ] || [ -z "${sideSeconds:-}" ]; then
    echo "FAIL $name: wavcompare gave no figures"; unexpected=$((unexpected + 1)); continue
  fi
  withReference=$(agrees "$windows" "$above" "$largest" "$oursSeconds" "$refSeconds")
  withSides=$(agrees "$sideWindows" "$sideAbove" "$sideLargest" "$sideSeconds" "$sideSeconds")
  [ "$withSides" = 1 ] && sidesAgree=$((sidesAgree + 1))
  differs=$(reason_in "$reference_differs" "$name")
  if [ "$withReference" = 1 ]; then
    result=pass; route=pass
  elif [ -n "$differs" ] && [ "$withSides" = 1 ]; then
    result=pass; route="pass by FT2's recording (the reference does not play it as FT2: $differs)"
    byRecording=$((byRecording + 1))
  else
    result=fail
  fi
  reason=$(reason_in "$known_failures" "$name")
  if [ "$result" = pass ]; then
    passed=$((passed + 1))
    if [ -n "$reason" ]; then verdict="UNEXPECTED $route (the table names it: $reason)"; unexpected=$((unexpected + 1))
    else verdict=$route; fi
  elif [ -n "$reason" ]; then
    verdict="known failure: $reason"
  else
    verdict="UNEXPECTED failure (largest distance $largest, left/right $sideLargest)"; unexpected=$((unexpected + 1))
  fi
  printf '%-24s %7s %5s %7s %6s %6s  %s\n' "$name" "$windows" "$above" "$sideAbove/$sideWindows" \
    "$oursSeconds" "$refSeconds" "$verdict"
done
echo "$passed of $total cases pass ($((passed - byRecording)) agree with openmpt123, $byRecording with FT2's recording where the reference differs); $unexpected unexpected results"
echo "left and right channel of our render agree in $sidesAgree of $total cases (the suite's own check, all cases; information)"
[ "$total" -gt 0 ] && [ "$unexpected" = 0 ]
