#!/usr/bin/env bash
# Makes the README's song figures from a native build: the song check's report
# (docs/songcheck.txt), a spectrogram of one pass (docs/spectrogram.png, sox) and
# a plot of each order's integrated loudness (docs/loudness.png, ImageMagick).
#   tools/songfigures.sh [BUILD-DIR]   (default build/native)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build/native}
docs=$here/docs
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$docs"

"$build/tools/songcheck/songcheck" > "$docs/songcheck.txt" || true
"$build/tools/render/frostlumen-render" "$here/assets/music/frostlumen.xm" -o "$work/song.wav"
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
echo "$docs/songcheck.txt $docs/spectrogram.png $docs/loudness.png"
