#!/usr/bin/env bash
# A run of tools/run-intro.sh without a display that fails exits with 1 and
# one line that says why, keeps Wine's messages in wine.log and leaves no
# screenshot or WAV in its output folder (those of an earlier run are gone
# too). Each case plants one fault:
#   a program that exits at once without a window (Wine's hostname.exe);
#   an X server that cannot start (an Xvfb on PATH that fails);
#   a recording of silence (a parec on PATH that records a sink where nothing plays);
#   a Wine session of the prefix that another program started and keeps
#   running: the run does not join it, and does not end it either.
set -uo pipefail
source "$E2E_LIB"
work=$(mktemp -d /tmp/frostlumen-run-test.XXXXXX)
foreign=
cleanup() {
  if [ -n "$foreign" ]; then
    kill "$foreign" 2>/dev/null
    WINEPREFIX=$(e2e_prefix_dir) wineserver -k 9>&- 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT
passed=0 failures=0
bad() { echo "FAIL $1: $2" >&2; sed 's/^/  | /' "$work/err" >&2; failures=$((failures + 1)); }
e2e_wait_session 30 || { echo "FAIL: a Wine session of the prefix is running before the test"; exit 1; }

mkdir -p "$work/no-x-bin" "$work/silent-bin"
printf '#!/bin/sh\necho "Fatal server error: (planted) no screens found" >&2\nexit 1\n' >"$work/no-x-bin/Xvfb"
cat >"$work/silent-bin/parec" <<'SCRIPT'
#!/usr/bin/env bash
# Records the monitor of a second null sink, where nothing plays.
pactl load-module module-null-sink sink_name=quiet >/dev/null
exec /usr/bin/parec "${@/nullsink.monitor/quiet.monitor}"
SCRIPT
chmod +x "$work/no-x-bin/Xvfb" "$work/silent-bin/parec"
intro=$WINDOWS_BUILD/shell/frostlumen.exe
quitter=$(e2e_prefix_dir)/drive_c/windows/system32/hostname.exe

# run CASE EXE SECONDS PATH-PREFIX EXPECTED-REASON (an extended regular expression)
run() {
  local name=$1 exe=$2 seconds=$3 path=$4 expected=$5 code lines
  rm -rf "$work/out"
  mkdir -p "$work/out"
  touch "$work/out/frostlumen-1-opening.png" "$work/out/frostlumen.wav"
  env -u DISPLAY PATH="$path${path:+:}$PATH" FROSTLUMEN_NATIVE_BUILD="$NATIVE_BUILD" E2E_SESSION_WAIT=3 \
    bash "$SOURCE_DIR/tools/run-intro.sh" "$exe" "$work/out" "$seconds" >"$work/outlog" 2>"$work/err"
  code=$?
  lines=$(wc -l <"$work/err")
  if [ "$code" != 1 ]; then bad "$name" "exit code $code, not 1"; return 1; fi
  if [ "$lines" != 1 ]; then bad "$name" "$lines lines on standard error, not one"; return 1; fi
  if ! grep -qE "^run: $expected" "$work/err"; then bad "$name" "the reason is not /$expected/"; return 1; fi
  if ls "$work/out"/frostlumen-*.png "$work/out/frostlumen.wav" >/dev/null 2>&1; then
    bad "$name" "left $(cd "$work/out" && ls frostlumen-*.png frostlumen.wav 2>/dev/null | tr '\n' ' ')"
    return 1
  fi
  [ -f "$work/out/wine.log" ] || { bad "$name" "no wine.log"; return 1; }
}
ok() { echo "ok $1: $(cat "$work/err")"; passed=$((passed + 1)); }

run "exits at once" "$quitter" 5 "" "the intro exited with code 0 after [0-9.]+ s without opening a window" &&
  ok "exits at once"
run "no X server" "$intro" 5 "$work/no-x-bin" "no X display could be started \(Fatal server error: \(planted\)" &&
  ok "no X server"
run "silent sink" "$intro" 3 "$work/silent-bin" "the sound recorded from the virtual sink is silence" && ok "silent sink"

# A session started without a display by a program that keeps running: cmd's
# pause, reading from a pipe that this script keeps open.
mkfifo "$work/keys"
exec 8<>"$work/keys"
(env -u DISPLAY WINEPREFIX="$(e2e_prefix_dir)" WINEDEBUG=-all wine cmd.exe /c pause <"$work/keys" >/dev/null 2>&1 8>&- 9>&-) &
foreign=$!
for i in $(seq 1 50); do
  e2e_wait_session 0.5 || break
done
if run "a session it did not start" "$intro" 3 "" "a Wine session of the prefix that this run did not start is still running"; then
  if e2e_alive "$foreign"; then ok "a session it did not start"; else bad "a session it did not start" "the run ended it"; fi
fi
kill "$foreign" 2>/dev/null
WINEPREFIX=$(e2e_prefix_dir) wineserver -k 9>&- 2>/dev/null
foreign=

exec 8>&-
echo "$passed passed, $failures failed"
[ "$failures" = 0 ]
