#!/usr/bin/env bash
# Runs share the Wine prefix through its lock, and clean up after runs that
# were killed before their teardown (CTest's timeout).
# - The lock: while this test holds it, a run-intro.sh that does not inherit it
#   says it waits and starts nothing.
# - Leftovers: a display claim whose owner process is gone goes, with its X
#   lock and socket unless a live process holds the X lock; a claim of a live
#   owner or without an owner file stays; so for the /tmp/frostlumen-e2e.*
#   folders. The next e2e_setup cleans them.
set -uo pipefail
source "$E2E_LIB"
planted=()
waiter=
cleanup() {
  [ -n "$waiter" ] && kill -- "-$waiter" 2>/dev/null
  rm -rf "${planted[@]}" "$work"
}
work=$(mktemp -d /tmp/frostlumen-run-test.XXXXXX)
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# The lock: a run started beside this test waits for it.
setsid env -u DISPLAY bash "$SOURCE_DIR/tools/run-intro.sh" "$WINDOWS_BUILD/shell/frostlumen.exe" "$work/out" 3 \
  >"$work/waiter.log" 2>&1 9>&- &
waiter=$!
for i in $(seq 1 100); do
  grep -q "^run: waiting for another run that uses the Wine prefix" "$work/waiter.log" && break
  sleep 0.1
done
grep -q "^run: waiting for another run that uses the Wine prefix" "$work/waiter.log" ||
  fail "a run beside this test does not say it waits: $(cat "$work/waiter.log")"
sleep 1
e2e_alive "$waiter" || fail "the waiting run ended: $(cat "$work/waiter.log")"
[ -z "$(ls "$work/out" 2>/dev/null)" ] || fail "the waiting run wrote $(ls "$work/out")"
e2e_wait_session 2 || fail "the waiting run started Wine"
kill -- "-$waiter"
wait "$waiter" 2>/dev/null
waiter=
echo "ok a run beside the test waits for the lock"

# Leftovers, on display numbers that nothing uses now (from the top down, away
# from the numbers runs take).
sh -c 'exit 0' &
dead=$!
wait "$dead"
free=()
for n in $(seq 999 -1 900); do
  [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.frostlumen-display-$n" ] || free+=("$n")
  [ ${#free[@]} = 4 ] && break
done
[ ${#free[@]} = 4 ] || fail "no four free display numbers"
# plant N OWNER XLOCK-PID: a claim of display N (OWNER "-" for none), and an X
# lock and socket file when XLOCK-PID is given.
plant() {
  local n=$1 owner=$2 xpid=${3:-}
  mkdir -p "/tmp/.frostlumen-display-$n"
  planted+=("/tmp/.frostlumen-display-$n")
  [ "$owner" = - ] || echo "$owner" >"/tmp/.frostlumen-display-$n/owner"
  if [ -n "$xpid" ]; then
    mkdir -p /tmp/.X11-unix
    printf '%10d\n' "$xpid" >"/tmp/.X$n-lock"
    touch "/tmp/.X11-unix/X$n"
    planted+=("/tmp/.X$n-lock" "/tmp/.X11-unix/X$n")
  fi
}
plant "${free[0]}" "$dead" "$dead"
plant "${free[1]}" "$dead" $$
plant "${free[2]}" $$
plant "${free[3]}" -
folder() {
  local dir
  dir=$(mktemp -d /tmp/frostlumen-e2e.XXXXXX)
  planted+=("$dir")
  [ "$1" = - ] || echo "$1" >"$dir/owner"
  echo "$dir"
}
deadFolder=$(folder "$dead")
liveFolder=$(folder $$)
bareFolder=$(folder -)

(e2e_setup 320x240x16 nosound) || fail "e2e_setup failed"

failures=0
# expect PATH present|absent WHAT
expect() {
  local state=absent
  [ -e "$1" ] && state=present
  if [ "$state" = "$2" ]; then echo "ok $3: $2"; else echo "FAIL $3: $state, not $2"; failures=$((failures + 1)); fi
}
expect "/tmp/.frostlumen-display-${free[0]}" absent "the claim of a dead owner"
expect "/tmp/.X${free[0]}-lock" absent "its X lock of a dead server"
expect "/tmp/.X11-unix/X${free[0]}" absent "its X socket"
expect "/tmp/.frostlumen-display-${free[1]}" absent "the claim of a dead owner whose X lock a live process holds"
expect "/tmp/.X${free[1]}-lock" present "the X lock a live process holds"
expect "/tmp/.X11-unix/X${free[1]}" present "the socket of that X lock"
expect "/tmp/.frostlumen-display-${free[2]}" present "the claim of a live owner"
expect "/tmp/.frostlumen-display-${free[3]}" present "a claim without an owner"
expect "$deadFolder" absent "the folder of a dead owner"
expect "$liveFolder" present "the folder of a live owner"
expect "$bareFolder" present "a folder without an owner"
echo "failures: $failures"
[ "$failures" = 0 ]
