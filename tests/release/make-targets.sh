#!/usr/bin/env bash
# The Makefile as a newcomer meets it, on a scratch build folder (BUILD, OUT,
# SONG and AT_TOP point into a temporary folder; nothing is built):
# - `make` alone and `make help` print the README's command table, which names
#   every command the Makefile offers, and start no build;
# - `make clean` keeps the test modules and the Wine prefix, `make distclean`
#   removes everything;
# - `make dist` makes the capture video again only when it is older than the
#   exe or the song (what `make -n` would run).
set -uo pipefail
fail() { echo "FAIL: $*" >&2; exit 1; }
work=$(mktemp -d /tmp/frostlumen-make.XXXXXX)
trap 'rm -rf "$work"' EXIT
scratch=(BUILD="$work/build" OUT="$work/out" SONG="$work/song.xm" AT_TOP="$work/compile_commands.json")
mk() { make --no-print-directory -C "$SOURCE_DIR" "${scratch[@]}" "$@"; }

# The command table.
plain=$(mk -s 2>&1) || fail "make alone failed: $plain"
help=$(mk -s help 2>&1) || fail "make help failed: $help"
[ "$plain" = "$help" ] || fail "make alone and make help print different texts"
[ ! -e "$work/build" ] || fail "make alone started a build"
internal=" setup build-native build-windows "
for target in $(sed -n 's/^\.PHONY: //p' "$SOURCE_DIR/Makefile"); do
  [[ $internal == *" $target "* ]] && continue
  grep -qx "  make $target\( .*\)\?" <<<"$help" || fail "make help does not list make $target"
done
[ "$(grep -c '^  make ' <<<"$help")" -ge 10 ] || fail "make help lists few commands: $help"

# clean and distclean.
mkdir -p "$work"/build/{native/tools,win32/shell,corpus,wineprefix/drive_c,sanitize/asan,fuzz} "$work/out"
for f in native/tools/a win32/shell/frostlumen.exe corpus/x.xm wineprefix/system.reg wineprefix/drive_c/f \
  sanitize/asan/b native.log; do echo data >"$work/build/$f"; done
echo data >"$work/out/frostlumen.wav"
echo data >"$work/compile_commands.json"
mk -s clean >/dev/null || fail "make clean failed"
kept=$(cd "$work/build" && find . | sort | tr '\n' ' ')
[ "$kept" = ". ./corpus ./corpus/x.xm ./wineprefix ./wineprefix/drive_c ./wineprefix/drive_c/f ./wineprefix/system.reg " ] ||
  fail "make clean left: $kept"
[ -f "$work/out/frostlumen.wav" ] || fail "make clean removed what the commands wrote to out/"
mk -s clean >/dev/null || fail "make clean a second time failed"
mk -s distclean >/dev/null || fail "make distclean failed"
for gone in build out compile_commands.json; do [ ! -e "$work/$gone" ] || fail "make distclean left $gone"; done
mk -s distclean >/dev/null || fail "make distclean with nothing to remove failed"

# The capture video of make dist: made again when missing, older than the exe
# or older than the song; kept when newer than both. Times in minutes ago. The
# build steps are taken as done (-o), as a real run finds them: they touch the
# exe only when it changes.
mkdir -p "$work/build/win32/shell" "$work/out"
exe="$work/build/win32/shell/frostlumen.exe" song="$work/song.xm" video="$work/out/frostlumen.mp4"
touch "$exe" "$song"
#      case                exe song video captured
cases=("missing             |30 |30 |-  |yes"
       "older than the exe  |10 |30 |20 |yes"
       "older than the song |30 |10 |20 |yes"
       "newer than both     |30 |20 |10 |no")
for row in "${cases[@]}"; do
  IFS='|' read -r name exe_age song_age video_age expected <<<"$row"
  touch -d "-$exe_age minutes" "$exe"
  touch -d "-$song_age minutes" "$song"
  rm -f "$video"
  [ $video_age = - ] || { echo video >"$video" && touch -d "-$video_age minutes" "$video"; }
  plan=$(mk -n -o build-windows -o build-native dist 2>&1) || fail "make -n dist failed: $plan"
  grep -q 'tools/dist.sh' <<<"$plan" || fail "make dist does not run dist.sh: $plan"
  captured=no
  grep -q "frostlumen-capture --force -o $video" <<<"$plan" && captured=yes
  [ "$captured" = $expected ] || fail "video $name: captured $captured, expected $expected"
done
echo "1 passed, 0 failed"
