#!/usr/bin/env bash
# tools/dist.sh (what `make dist` runs) gives the same zip twice from one
# commit: two runs at different seconds, in different time zones and with
# different umasks, give one SHA-256. The exe in it carries the commit's time in
# its PE header, and the built exe none (it is linked without a timestamp).
set -uo pipefail
fail() { echo "FAIL: $*" >&2; exit 1; }
work=$(mktemp -d /tmp/frostlumen-reproducible.XXXXXX)
trap 'rm -rf "$work"' EXIT
head -c 20000 /dev/urandom >"$work/capture.mp4"

# pe_time FILE: the TimeDateStamp of a PE file's header, in seconds.
pe_time() {
  local header
  header=$(od -An -tu4 -j 60 -N 4 "$1" | tr -d ' ')
  od -An -tu4 -j $((header + 8)) -N 4 "$1" | tr -d ' '
}

(umask 0022 && TZ=UTC bash "$SOURCE_DIR/tools/dist.sh" "$WINDOWS_BUILD" "$work/first" "$work/capture.mp4" >/dev/null) ||
  fail "the first dist.sh failed"
sleep 1.1
touch "$work/capture.mp4" # a newer file time, the same bytes
(umask 0077 && TZ=Pacific/Kiritimati bash "$SOURCE_DIR/tools/dist.sh" "$WINDOWS_BUILD" "$work/second" "$work/capture.mp4" \
  >/dev/null) || fail "the second dist.sh failed"
first=$(sha256sum "$work"/first/*.zip | cut -d' ' -f1)
second=$(sha256sum "$work"/second/*.zip | cut -d' ' -f1)
echo "SHA-256: $first and $second"
[ -n "$first" ] && [ "$first" = "$second" ] || fail "two runs from one commit gave different zips"

mkdir "$work/unpacked"
(cd "$work/unpacked" && unzip -q "$work"/first/*.zip) || fail "the zip does not unpack"
commit_time=$(git -C "$SOURCE_DIR" log -1 --format=%ct 2>/dev/null || echo 1072224000)
[ "$(pe_time "$work/unpacked/frostlumen.exe")" = "$commit_time" ] ||
  fail "the exe's header time is $(pe_time "$work/unpacked/frostlumen.exe"), not the commit's $commit_time"
[ "$(pe_time "$WINDOWS_BUILD/shell/frostlumen.exe")" = 0 ] || fail "the built exe carries its link time"
# Every file dated by the commit, in the zip's own time fields (no local time zone).
unzip -Z -T "$work"/first/*.zip | awk '/^-/ { print $7 }' >"$work/dates"
# A zip's times are in steps of 2 s, and zip rounds an odd second up: a commit
# at 21:56:29 dates its files 21:56:30.
expected=$(TZ=UTC date -d "@$(((commit_time + 1) / 2 * 2))" +%Y%m%d.%H%M%S)
if grep -vx "$expected" "$work/dates" | grep -q .; then
  fail "dates in the zip: $(sort -u "$work/dates" | tr '\n' ' '), not $expected"
fi
echo "1 passed, 0 failed"
