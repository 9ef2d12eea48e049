#!/usr/bin/env bash
# The FT2 profile against FastTracker 2's behaviour: every case module of the
# shared FT2 test folder is rendered by frostlumen-render --profile ft2 and by
# openmpt123 (the black-box reference: linear interpolation, 44,100 Hz, one
# pass). openmpt123 plays a module by the rules of the tracker that saved it,
# and most cases were saved by OpenMPT 1.20..1.26, whose rules differ from
# FT2's (the finetune in full, where FT2 kept its upper five bits; a key-off
# without a volume envelope starting no fade-out), so the reference plays a
# copy of the case as FT2 reads it: its tracker field naming FastTracker 2,
# its song name padded with spaces, without the extensions OpenMPT stores past
# the last sample (reference-copy; with them openmpt123 keeps OpenMPT's rules). The two renders are compared window by window (wavcompare: 50 ms
# windows, spectral distance, channel by channel: a window's distance is the
# larger of its left and right channels' distances, so that a difference on
# one side counts fully). Two renders agree when they last the same (within
# 0.25 s; openmpt123 plays 0.1 s past the last row), at most one window in
# fifty lies above the tolerance or has one render loud and the other silent
# (wavcompare: at or above -30 dBFS against below -50 dBFS, our render taken
# at the expected level below), and the level that best fits our render to
# the reference lies within 3 dB of the expected level on both channels. The
# fit alone would scale a loud render down to nothing where the reference is
# near silent (cases built so that a right player stays silent), and pass it.
#
# Most cases play the player's own computation on the left and a recording of
# FastTracker 2's output on the right, so the suite's own check is whether the
# two sides of our render agree: wavcompare --sides, by the same tolerance and
# window rule. The table prints it for every case, as information, since some
# cases are built otherwise (the recording elsewhere, or none), and since the
# recordings are tuned for a player that keeps the finetune in full (finetune
# -28 with relative note 29: 44,092 Hz), which FT2's rule plays 1/32 semitone
# low (44,013 Hz): a long recording drifts against a right computation.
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
render="$build/apps/render/frostlumen-render"
compare="$build/tools/wavcompare/wavcompare"
copy="$build/tests/ft2/reference-copy"
command -v openmpt123 >/dev/null || { echo "FAIL: openmpt123 is not installed (tools/setup.sh installs it)"; exit 1; }

# The largest distance at which two players still agree: the 98th percentile
# of the per-channel window distances between openmpt123 and xmp over the
# corpus, as bench/peers/peer-agreement.sh prints it (0.1606), rounded up.
# Both routes below use it: the comparison with openmpt123 and that of our
# left channel with our right, which is one channel against one already.
tolerance=0.17

# The level of our render over openmpt123's where both play a module alike.
# The two scales differ by 2.58 dB: one note at full volume, panned hard to
# one side (where both pan laws give the note's whole gain to that side), is
# 2.58 dB louder here. FT2's square-root pan law gives a centred voice 3.01 dB
# more on each side than openmpt123's linear one, so a case's level lies
# between 2.58 dB (all voices at the sides) and 5.59 dB (all centred). The
# expected level is the middle of that span, so that a case of any panning
# lies within 1.5 dB of it, and a best fit farther than fitBound from it
# fails the case (over the shared cases the fits lie within 2.49..5.62 dB
# where the renders agree, and 40 dB or more away where one is near silent).
expectedLevel=4.09
fitBound=3
# Our left channel against FT2's recording on the right: recorded at the
# player's own level (the fits lie within -0.6..0.3 dB where the sides agree).
sidesLevel=0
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
3xx-no-old-samp-noft|the offset past the end stops the note as in FT2; the next note starts with a 128-frame attack ramp as in the FT2 recording on the right (left against right 0.03), where openmpt123 ramps it in 16 frames: one onset window (0.174 on one channel) above the tolerance
3xxins|the instrument next to the portamento plays as in FT2, but the envelope then rises from 0 to 3 of 64 over 168 ticks, a level near -50 dBFS: openmpt123 plays that rise in fine steps from 2.05 s, the FT2 recording on the right stays silent until 3.2 s (as an envelope counted in 1/256 steps would) and this render steps to 1/64 at 3.05 s
'

# The reason of a case in one of the tables above.
reason_in() {
  printf '%s\n' "$1" | awk -F'|' -v n="$2" '$1 == n { print $2; exit }'
}

# Whether a wavcompare summary (windows above largest length length level
# loud-against-silent) at an expected level is an agreement: the lengths
# within 0.25 s, at most one window in fifty above, the fit within fitBound.
agrees() {
  awk -v w="$1" -v a="$2" -v o="$4" -v r="$5" -v l="$6" -v e="$8" -v b="$fitBound" \
    'BEGIN { d = o - r; if (d < 0) d = -d; f = l - e; if (f < 0) f = -f
             print (w > 0 && d <= 0.25 && a <= int(w / 50) && f <= b) ? 1 : 0 }'
}

work=$(mktemp -d /tmp/frostlumen-ft2.XXXXXX)
trap 'rm -rf "$work"' EXIT
unexpected=0
passed=0
byRecording=0
sidesAgree=0
total=0
printf '%-24s %7s %5s %6s %7s %6s %6s  %s\n' case windows above level l/r_abv ours_s ref_s result
for module in "$cases"/*.xm; do
  name=$(basename "$module" .xm)
  total=$((total + 1))
  cp "$module" "$work/case.xm"
  if ! "$render" --profile ft2 "$work/case.xm" --force -o "$work/ours.wav" 2>"$work/err"; then
    echo "FAIL $name: frostlumen-render: $(head -n 1 "$work/err")"; unexpected=$((unexpected + 1)); continue
  fi
  if ! "$copy" "$work/case.xm" "$work/reference.xm" 2>"$work/err"; then
    echo "FAIL $name: reference-copy: $(head -n 1 "$work/err")"; unexpected=$((unexpected + 1)); continue
  fi
  if ! openmpt123 --batch --quiet --filter 2 --samplerate 44100 --no-float --dither 0 --repeat 0 --force \
      -o "$work/ref.wav" "$work/reference.xm" >/dev/null 2>"$work/err"; then
    echo "FAIL $name: openmpt123: $(head -n 1 "$work/err")"; unexpected=$((unexpected + 1)); continue
  fi
  read -r windows above largest refSeconds oursSeconds level loudSilent < <("$compare" --summary "$tolerance" \
    --gain "$expectedLevel" --per-channel "$work/ref.wav" "$work/ours.wav")
  read -r sideWindows sideAbove sideLargest sideSeconds _ sideLevel _ < <("$compare" --summary "$tolerance" \
    --gain "$sidesLevel" --sides "$work/ours.wav")
  if [ -z "${loudSilent:-}" ] || [ -z "${sideLevel:-}" ]; then
    echo "FAIL $name: wavcompare gave no figures"; unexpected=$((unexpected + 1)); continue
  fi
  withReference=$(agrees "$windows" "$above" "$largest" "$oursSeconds" "$refSeconds" "$level" "$loudSilent" \
    "$expectedLevel")
  withSides=$(agrees "$sideWindows" "$sideAbove" "$sideLargest" "$sideSeconds" "$sideSeconds" "$sideLevel" 0 \
    "$sidesLevel")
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
    verdict="UNEXPECTED failure (largest distance $largest, level $level dB, $loudSilent windows loud against silent, left/right $sideLargest)"
    unexpected=$((unexpected + 1))
  fi
  printf '%-24s %7s %5s %6s %7s %6s %6s  %s\n' "$name" "$windows" "$above" "$level" "$sideAbove/$sideWindows" \
    "$oursSeconds" "$refSeconds" "$verdict"
done
echo "$passed of $total cases pass ($((passed - byRecording)) agree with openmpt123, $byRecording with FT2's recording where the reference differs); $unexpected unexpected results"
echo "left and right channel of our render agree in $sidesAgree of $total cases (the suite's own check, all cases; information)"
[ "$total" -gt 0 ] && [ "$unexpected" = 0 ]
