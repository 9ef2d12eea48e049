#!/usr/bin/env bash
# Builds the release package from a Windows build:
#   tools/dist.sh WINDOWS_BUILD_DIR OUT_DIR [VIDEO]
# writes OUT_DIR/frostlumen-VERSION.zip with the stripped intro, its .nfo and
# file_id.diz, a screenshot and the licence, and the capture VIDEO (an .mp4)
# when that file exists. The files carry the date of the last commit, and the
# same commit gives the same bytes.
set -euo pipefail
windows=${1:?usage: dist.sh WINDOWS_BUILD_DIR OUT_DIR [VIDEO]}
out=${2:?usage: dist.sh WINDOWS_BUILD_DIR OUT_DIR [VIDEO]}
video=${3:-}
source_dir=$(cd "$(dirname "$0")/.." && pwd)

version=$(sed -n 's/.*VALUE "FileVersion", "\([0-9.]*\)".*/\1/p' "$source_dir/assets/frostlumen.rc")
[ -n "$version" ] || { echo "dist: no FileVersion in assets/frostlumen.rc" >&2; exit 1; }
exe="$windows/shell/frostlumen.exe"
[ -f "$exe" ] || { echo "dist: $exe is missing (make build-windows)" >&2; exit 1; }

# One commit gives the same zip bytes every time: every date in it is the last
# commit's (SOURCE_DATE_EPOCH when that is set), the strip of the exe writes
# that date into its header, and the zip holds the files in a fixed order with
# fixed permissions and no owner or extra time fields.
epoch=${SOURCE_DATE_EPOCH:-$(git -C "$source_dir" log -1 --format=%ct 2>/dev/null || true)}
[ -n "$epoch" ] || epoch=1072224000 # 2003-12-24, for a tree without its history

stage=$(mktemp -d /tmp/frostlumen-dist.XXXXXX)
trap 'rm -rf "$stage"' EXIT
SOURCE_DATE_EPOCH=$epoch i686-w64-mingw32-strip --strip-all -o "$stage/frostlumen.exe" "$exe"
cp "$source_dir/assets/release/frostlumen.nfo" "$source_dir/assets/release/file_id.diz" "$stage/"
cp "$source_dir/docs/screenshots/credits.png" "$stage/screenshot.png"
cp "$source_dir/LICENSE" "$stage/LICENSE"
files=(frostlumen.exe frostlumen.nfo file_id.diz screenshot.png LICENSE)
if [ -n "$video" ] && [ -f "$video" ]; then
  cp "$video" "$stage/frostlumen.mp4"
  files+=(frostlumen.mp4)
fi
(cd "$stage" && chmod 0644 "${files[@]}" && chmod 0755 frostlumen.exe && touch -d "@$epoch" "${files[@]}")

mkdir -p "$out"
zip="$(cd "$out" && pwd)/frostlumen-$version.zip"
# Written beside the zip and renamed, so the zip's name never holds a part.
(cd "$stage" && TZ=UTC zip -q -X -D "$stage/package.zip" "${files[@]}")
[ -s "$stage/package.zip" ] || { echo "dist: the zip was not made" >&2; exit 1; }
mv -f "$stage/package.zip" "$zip.part"
mv -f "$zip.part" "$zip"
echo "$zip: ${files[*]} ($(stat -c %s "$stage/frostlumen.exe") bytes of exe, $(stat -c %s "$zip") bytes in all)"
