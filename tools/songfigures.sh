#!/usr/bin/env bash
# Makes the README's song figures from a native build: the song check's report
# (docs/songcheck.txt), a spectrogram of one pass (docs/spectrogram.png, sox), a
# plot of each order's integrated loudness (docs/loudness.png, ImageMagick) and
# one of the octave bands against the yardstick (docs/bands.png).
#   tools/songfigures.sh [BUILD-DIR]   (default build/native)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build/native}
docs=$here/docs
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$docs"

"$build/tools/songcheck/songcheck" > "$docs/songcheck.txt" || true
"$build/apps/render/frostlumen-render" "$here/assets/music/frostlumen.xm" -o "$work/song.wav"
sox "$work/song.wav" -n remix 1,2 rate 22050 spectrogram -x 1200 -y 400 -z 90 -t "frostlumen.xm, one pass" -o "$docs/spectrogram.png"

# The per-order table opens the report: "order pattern LUFS DC tune".
awk 'NR > 1 && NF == 5 && $1 ~ /^[0-9]+$/ { print $1, $2, $3 } NF == 0 { exit }' "$docs/songcheck.txt" > "$work/orders"
width=760 height=360 left=60 top=30 bottom=310
floor=-30 ceiling=-10
y() { awk -v v="$1" -v f=$floor -v c=$ceiling -v t=$top -v b=$bottom 'BEGIN { printf "%d", b - (v - f) / (c - f) * (b - t) }'; }
draw=()
for level in -30 -25 -20 -15 -10; do
  py=$(y $level)
  draw+=(-fill '#33384d' -draw "line $left,$py $((width - 20)),$py" -fill '#c8ccd8' -draw "text 12,$((py + 4)) '$level'")
done
step=$(( (width - left - 20) / 14 ))
while read -r order pattern lufs; do
  x0=$(( left + order * step + 6 )) x1=$(( left + (order + 1) * step - 6 ))
  case $pattern in
    0) colour='#6fa8dc' ;;        # intro
    5|6|7) colour='#93c47d' ;;    # bridge
    *) colour='#f6b26b' ;;        # band
  esac
  py=$(y "$lufs")
  draw+=(-fill "$colour" -draw "rectangle $x0,$py $x1,$bottom" -fill '#e6e8ef'
         -draw "text $x0,$((bottom + 18)) '$order'" -draw "text $((x0 - 2)),$((py - 5)) '$lufs'")
done < "$work/orders"
convert -size ${width}x${height} xc:'#141722' -font DejaVu-Sans -pointsize 12 "${draw[@]}" \
  -fill '#e6e8ef' -draw "text $left,18 'Integrated loudness per order (LUFS): intro blue, band orange, bridge green'" \
  -draw "text $((width / 2 - 20)),$((height - 8)) 'order'" "$docs/loudness.png"

# The octave bands against the yardstick: the report's "octave bands" table
# (yardstick median, opening band, credits; dB of the whole power per band).
awk '/^octave bands/ { on = 1; next } on && /^yardstick median/ { print "median", $3, $4, $5, $6, $7, $8, $9, $10, $11, $12 }
     on && /^opening band/ { print "opening", $3, $4, $5, $6, $7, $8, $9, $10, $11, $12 }
     on && /^credits/ { print "credits", $2, $3, $4, $5, $6, $7, $8, $9, $10, $11; exit }' "$docs/songcheck.txt" > "$work/bands"
floor=-32 ceiling=0
draw=()
for level in -30 -25 -20 -15 -10 -5 0; do
  py=$(y $level)
  draw+=(-fill '#33384d' -draw "line $left,$py $((width - 20)),$py" -fill '#c8ccd8' -draw "text 12,$((py + 4)) '$level'")
done
step=$(( (width - left - 20) / 10 ))
labels=(31.5 63 125 250 500 1k 2k 4k 8k 16k)
read -r _ median < <(grep '^median' "$work/bands")
read -r _ opening < <(grep '^opening' "$work/bands")
read -r _ credits < <(grep '^credits' "$work/bands")
median=($median) opening=($opening) credits=($credits)
for b in 0 1 2 3 4 5 6 7 8 9; do
  x0=$(( left + b * step + 8 )) x1=$(( left + (b + 1) * step - 8 )) xc=$(( left + b * step + step / 2 ))
  m=${median[$b]}
  if [ "$b" -ge 1 ] && [ "$b" -le 7 ]; then  # the target: within 3 dB of the median from 63 Hz to 4 kHz
    high=$(y "$(awk -v v="$m" 'BEGIN { print v + 3 }')") low=$(y "$(awk -v v="$m" 'BEGIN { print v - 3 }')")
    draw+=(-fill '#2c3550' -draw "rectangle $x0,$high $x1,$low")
  fi
  pm=$(y "$m") po=$(y "${opening[$b]}") pc=$(y "${credits[$b]}")
  draw+=(-fill '#c8ccd8' -draw "line $x0,$pm $x1,$pm"
         -fill '#f6b26b' -draw "circle $((xc - 6)),$po $((xc - 2)),$po"
         -fill '#e06666' -draw "circle $((xc + 6)),$pc $((xc + 10)),$pc"
         -fill '#e6e8ef' -draw "text $((xc - 12)),$((bottom + 18)) '${labels[$b]}'")
done
convert -size ${width}x${height} xc:'#141722' -font DejaVu-Sans -pointsize 12 "${draw[@]}" \
  -fill '#e6e8ef' -draw "text $left,18 'Octave bands (dB of the whole power): yardstick median (line, target box), opening band (orange), credits (red)'" \
  -draw "text $((width / 2 - 30)),$((height - 8)) 'band, Hz'" "$docs/bands.png"
echo "$docs/songcheck.txt $docs/spectrogram.png $docs/loudness.png $docs/bands.png"
