#!/usr/bin/env bash
# The sync table: picture minus sound at orders 6, 9 and 13, measured from
# outside (sync-run.sh: the display read, the null sink recorded, both
# calibrated by a flash and a tone), in RUNS runs of the native intro and RUNS
# runs of the Windows exe under Wine, one after another. Prints a Markdown
# table: per run the calibration (picture path, sound path) and each order's
# figure, corrected by the calibration (the uncorrected one in brackets); a
# negative figure means the picture came first.
#   bench/sync/sync-table.sh [--runs N] [--native INTRO | --no-native] [--wine EXE | --no-wine] [BUILD_DIR]
# Defaults: 5 runs, build/native's intro and build/win32's exe.
set -uo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
runs=5
native=default
wine=$here/build/win32/shell/frostlumen.exe
build=$here/build/native
while [ $# -gt 0 ]; do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --native) native=$2; shift 2 ;;
    --no-native) native=; shift ;;
    --wine) wine=$2; shift 2 ;;
    --no-wine) wine=; shift ;;
    -h|--help) sed -n '2,10p' "$0"; exit 0 ;;
    *) build=$1; shift ;;
  esac
done
[ "$native" = default ] && native=$build/shell-native/frostlumen
echo "| build | run | picture path | sound path | order 6 | order 9 | order 13 |"
echo "|---|---|---|---|---|---|---|"
status=0
row() {
  local kind=$1 run=$2 output
  if [ "$kind" = native ]; then
    output=$(bash "$here/bench/sync/sync-run.sh" native "$build" "$native" 2>&1)
  else
    output=$(bash "$here/bench/sync/sync-run.sh" wine "$build" "$wine" 2>&1)
  fi
  if ! grep -q '^order 13: heard' <<<"$output"; then
    echo "| $kind | $run | failed: $(tail -n 1 <<<"$output") | | | | |"
    status=1
    return
  fi
  awk -v kind="$kind" -v run="$run" '
    /^calibration: picture path/ { picture = $4 " ms"; sound = $11 " ms" }
    /^order [0-9]+: heard/ { o = $2; sub(":", "", o); fig[o] = $12 " (" substr($15, 1, length($15) - 1) ")" }
    END { printf "| %s | %s | %s | %s | %s | %s | %s |\n", kind, run, picture, sound, fig[6], fig[9], fig[13] }
  ' <<<"$output"
}
if [ -n "$native" ]; then for run in $(seq 1 "$runs"); do row native "$run"; done; fi
if [ -n "$wine" ]; then for run in $(seq 1 "$runs"); do row wine "$run"; done; fi
exit $status
