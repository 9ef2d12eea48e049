#!/usr/bin/env bash
# Peak memory of frostlumen-render refusing input larger than a module can be
# (64 MiB): the maximum resident set of the whole process, in kB as GNU time
# reports it, for an endless device, sparse files of 2 GB (zeros, and zeros
# after the XM id text) and a stream of the id text and 100 MB that has to be
# read up to the bound. One second of the embedded song is shown for
# comparison. Exits non-zero when an input is not refused with exit 2 or its
# peak reaches the limit.
#   bench/render/input-memory.sh NATIVE_BUILD_DIR [LIMIT_KB]
set -uo pipefail
build=${1:?usage: input-memory.sh NATIVE_BUILD_DIR [LIMIT_KB]}
limit=${2:-70000}
render="$build/apps/render/frostlumen-render"
[ -x "$render" ] || { echo "input-memory: no $render; build the native tree first"; exit 1; }
[ -x /usr/bin/time ] || { echo "input-memory: /usr/bin/time is missing (Debian package time)"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# Sparse files: their 2 GB take no disk.
truncate -s 2G "$work/zeros.xm"
printf 'Extended Module: ' >"$work/id.xm"
truncate -s 2G "$work/id.xm"

# peak NAME EXPECTED_EXIT INPUT ARGUMENTS...: runs the renderer under GNU time
# with standard input from INPUT (a file, or "| COMMAND" for a pipe) and prints
# its peak; a failure when the exit code differs or a refusal reaches the limit.
peak() {
  local name=$1 expected=$2 input=$3 code kb verdict=ok
  shift 3
  if [ "${input:0:1}" = "|" ]; then
    bash -c "${input:1}" | /usr/bin/time -o "$work/time" -f '%x %M' "$render" "$@" >/dev/null 2>"$work/err"
  else
    /usr/bin/time -o "$work/time" -f '%x %M' "$render" "$@" <"$input" >/dev/null 2>"$work/err"
  fi
  read -r code kb < <(tail -n 1 "$work/time")
  if [ "$code" != "$expected" ]; then
    verdict="exit $code, not $expected: $(head -n 1 "$work/err")"
    failures=$((failures + 1))
  elif [ "$expected" = 2 ] && [ "$kb" -ge "$limit" ]; then
    verdict="over the limit: $(head -n 1 "$work/err")"
    failures=$((failures + 1))
  else
    verdict=$(head -n 1 "$work/err")
    [ -n "$verdict" ] || verdict=ok
  fi
  printf '%-44s %8s  %s\n' "$name" "$kb" "$verdict"
}

printf '%-44s %8s  (limit %s kB for each refused input)\n' input peak_kB "$limit"
peak "1 s of the embedded song (for comparison)" 0 /dev/null --seconds 1 --force -o "$work/song.wav"
peak "/dev/zero" 2 /dev/null --info /dev/zero
peak "a sparse file of 2 GB" 2 /dev/null --info "$work/zeros.xm"
peak "a sparse file of 2 GB after the id text" 2 /dev/null --info "$work/id.xm"
peak "a stream of the id text and 100 MB" 2 "| printf 'Extended Module: '; head -c 100000000 /dev/zero" \
  --info -
[ "$failures" -eq 0 ] || { echo "input-memory: $failures input(s) failed"; exit 1; }
