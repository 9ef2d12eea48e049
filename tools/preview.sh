#!/usr/bin/env bash
# Makes the README's looping preview from a capture: three seconds of each
# phase (the opening, the bridge as the dotted layer comes in, the credits as
# they arrive, the ending as the hint appears and the song loops back to the
# opening), at 320x240 and 15 frames per second, as an animated WebP.
#   tools/preview.sh [CAPTURE.mp4] [OUT.webp]   (defaults: out/frostlumen.mp4, docs/preview.webp)
# The capture comes from `make video`; this step uses the ffmpeg program.
set -euo pipefail
capture=${1:-out/frostlumen.mp4}
out=${2:-docs/preview.webp}
[ -f "$capture" ] || { echo "preview: no $capture (make video writes it)" >&2; exit 1; }
# Start and end seconds: opening, bridge (order 6 at 38.7 s), credits (order 9
# at 58.0 s), ending (order 13 at 83.8 s) into the loop (87.1 s).
spans=(20:23 37.7:40.7 57:60 83:85 87:88)
filter=""
labels=""
for i in "${!spans[@]}"; do
  from=${spans[$i]%%:*} to=${spans[$i]##*:}
  filter+="[0:v]trim=$from:$to,setpts=PTS-STARTPTS[p$i];"
  labels+="[p$i]"
done
filter+="${labels}concat=n=${#spans[@]}:v=1:a=0,fps=15,scale=320:240:flags=lanczos[v]"
ffmpeg -v error -y -i "$capture" -filter_complex "$filter" -map "[v]" -an -loop 0 \
  -c:v libwebp_anim -lossless 0 -quality 75 -compression_level 6 "$out"
echo "preview: $out, $(( $(stat -c %s "$out") / 1024 )) KiB"
