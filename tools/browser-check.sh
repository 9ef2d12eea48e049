#!/usr/bin/env bash
# Plays a capture in headless Chromium (Debian's chromium package, not part of
# tools/setup.sh: an optional check) for a few seconds and prints what the
# browser reports: play position, duration, picture size, decoded sound and
# video bytes and frames. Exits 0 when the position moved past 2.5 s with sound
# decoded.
#   tools/browser-check.sh [CAPTURE.mp4]   (default: out/frostlumen.mp4)
set -uo pipefail
capture=$(realpath "${1:-out/frostlumen.mp4}")
command -v chromium >/dev/null || { echo "browser-check: no chromium (apt-get install chromium)"; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ln -s "$capture" "$work/capture.mp4"
cat > "$work/page.html" <<'PAGE'
<!doctype html><html><body><video id="v" src="capture.mp4" autoplay></video><script>
const v = document.getElementById('v');
v.addEventListener('error', () => console.log('RESULT error ' + (v.error && v.error.code)));
v.addEventListener('timeupdate', () => {
  if (v.currentTime < 2.5) return;
  console.log('RESULT time=' + v.currentTime.toFixed(2) + ' duration=' + v.duration.toFixed(2) +
              ' size=' + v.videoWidth + 'x' + v.videoHeight + ' soundBytes=' + v.webkitAudioDecodedByteCount +
              ' videoBytes=' + v.webkitVideoDecodedByteCount +
              ' frames=' + v.getVideoPlaybackQuality().totalVideoFrames);
});
</script></body></html>
PAGE
result=$(timeout 20 chromium --headless=new --no-sandbox --disable-gpu --autoplay-policy=no-user-gesture-required \
  --allow-file-access-from-files --user-data-dir="$work/profile" --enable-logging=stderr --v=0 \
  "file://$work/page.html" 2>&1 | grep -a -o 'RESULT [^"]*' | head -1)
echo "browser-check: ${result:-no report from the page}"
[[ $result == *time=* && $result != *soundBytes=0* ]]
