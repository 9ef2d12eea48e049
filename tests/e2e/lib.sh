# Shell functions for end-to-end runs of the Windows executables under Wine.
# Each run gets its own virtual X display (Xvfb), its own PulseAudio with a null
# sink and a private runtime directory; everything started is stopped by process
# id on exit. The Wine prefix is made once, in the build tree, and shared: a run
# holds the prefix's lock (a file lock on PREFIX.lock, on file descriptor 9)
# from its set-up to its end, so runs wait for each other, whether they come
# from CTest, `make run` or the tools.
#
#   source tests/e2e/lib.sh
#   e2e_setup 1024x768x24          # DISPLAY, PULSE_SERVER, WINEPREFIX, E2E_DIR
#   e2e_setup 1024x768x24 nosound  # the same without any audio server
#   e2e_start_exe path/to/x.exe    # E2E_PID (the wine process); its exit code goes to $E2E_DIR/exit
#   e2e_wait_window "Frostlumen v1.0" 30   # E2E_WINDOW (X window id)
#   e2e_key Escape
#   e2e_wait_exit 20               # prints the exit code
#   e2e_screenshot out.png
#   e2e_record_start file.raw / e2e_record_stop
# Teardown runs from an EXIT trap. When set-up fails, e2e_setup_failed REASON
# runs (by default: the reason on standard error and exit 1); a caller may
# define its own after sourcing this file.

E2E_PIDS=()

e2e_log() { echo "e2e: $*" >&2; }

e2e_setup_failed() {
  e2e_log "$1"
  exit 1
}

# The one prefix: FROSTLUMEN_WINEPREFIX (set by CTest and the tools), else the
# repository's build/wineprefix.
E2E_REPO=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
e2e_prefix_dir() {
  echo "${FROSTLUMEN_WINEPREFIX:-$E2E_REPO/build/wineprefix}"
}

# Takes the prefix's lock on file descriptor 9 and keeps it until the shell
# ends. A child of a shell that holds it (a script CTest starts through
# locked.sh, or run-intro.sh started by a test) inherits the descriptor and so
# the lock, and takes it again at once. When another run holds it, NOTE (if
# given) goes to standard error and the call waits. Long-lived background
# processes are started with descriptor 9 closed, so that the lock ends with
# the run.
e2e_lock() {
  local lock
  lock=$(e2e_prefix_dir).lock
  mkdir -p "$(dirname "$lock")"
  if [ "$(readlink /proc/self/fd/9 2>/dev/null)" != "$(realpath -m "$lock")" ]; then
    exec 9>>"$lock"
  fi
  if ! flock -n 9; then
    [ -n "${1:-}" ] && echo "$1" >&2
    flock 9
  fi
}

# Waits up to SECONDS (default 30) for a Wine session of the prefix to end;
# returns 1 when one is still running then. Taken under the lock, a session
# that is running was left by a run that ended without its teardown (its last
# processes end by themselves within seconds); this one did not start it, so it
# must not kill it either.
e2e_wait_session() {
  WINEPREFIX=$(e2e_prefix_dir) timeout "${1:-30}" wineserver -w 9>&-
}

# Makes the Wine prefix once: 32-bit, no desktop integration, and Wine drawing
# the window frames itself so that a window's X geometry includes its frame.
# Takes the lock.
e2e_make_prefix() {
  local prefix
  prefix=$(e2e_prefix_dir)
  e2e_lock
  if [ -f "$prefix/.frostlumen-ready" ]; then return 0; fi
  rm -rf "$prefix"
  mkdir -p "$(dirname "$prefix")"
  (
    export WINEPREFIX="$prefix" WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    unset DISPLAY
    wineboot --init >/dev/null 2>&1 9>&- &&
      wine reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /t REG_SZ /d N /f >/dev/null 2>&1 9>&- &&
      wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1 9>&-
    status=$?
    wineserver -w 9>&-
    exit $status
  ) || { e2e_log "the Wine prefix $prefix could not be made (wineboot failed)"; return 1; }
  touch "$prefix/.frostlumen-ready"
}

# Whether a process is alive (of any user: /proc, not kill -0).
e2e_alive() { [ -n "$1" ] && [ -d "/proc/$1" ]; }

# Removes what runs killed before their teardown left (CTest's timeout kills
# the script and its children, so no EXIT trap runs): each display claim
# /tmp/.frostlumen-display-N whose owner process is gone, with the display's
# /tmp/.XN-lock and /tmp/.X11-unix/XN unless a live X server still holds them,
# and each /tmp/frostlumen-e2e.* folder whose owner is gone. A claim or folder
# without an owner file is being made, or was made elsewhere: it stays.
e2e_clean_stale() {
  local claim dir n owner xpid
  for claim in /tmp/.frostlumen-display-*; do
    [ -f "$claim/owner" ] || continue
    owner=$(cat "$claim/owner" 2>/dev/null)
    [ -n "$owner" ] && ! e2e_alive "$owner" || continue
    n=${claim##*-}
    xpid=$(tr -dc 0-9 <"/tmp/.X$n-lock" 2>/dev/null)
    if ! e2e_alive "$xpid" && ! DISPLAY=":$n" timeout 5 xdpyinfo >/dev/null 2>&1; then
      rm -f "/tmp/.X$n-lock" "/tmp/.X11-unix/X$n"
    fi
    rm -rf "$claim"
  done
  for dir in /tmp/frostlumen-e2e.*; do
    [ -f "$dir/owner" ] || continue
    owner=$(cat "$dir/owner" 2>/dev/null)
    [ -n "$owner" ] && ! e2e_alive "$owner" && rm -rf "$dir"
  done
  return 0
}

# Claims a free display number (atomically against parallel runs) and writes
# this shell's process id into the claim as its owner.
e2e_free_display() {
  local n
  for n in $(seq 100 999); do
    if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then
      if mkdir "/tmp/.frostlumen-display-$n" 2>/dev/null; then
        echo $$ >"/tmp/.frostlumen-display-$n/owner.new"
        mv "/tmp/.frostlumen-display-$n/owner.new" "/tmp/.frostlumen-display-$n/owner"
        echo "$n"
        return 0
      fi
    fi
  done
  return 1
}

e2e_teardown() {
  local pid
  # Only a session this run started is ended here.
  if [ -n "${E2E_SESSION_OURS:-}" ]; then WINEPREFIX=$(e2e_prefix_dir) wineserver -k >/dev/null 2>&1 9>&-; fi
  for pid in "${E2E_PIDS[@]}"; do
    kill "$pid" 2>/dev/null
  done
  for pid in "${E2E_PIDS[@]}"; do
    wait "$pid" 2>/dev/null
  done
  if [ -n "${E2E_CLAIMED_DISPLAY:-}" ]; then
    rm -rf "/tmp/.frostlumen-display-$E2E_CLAIMED_DISPLAY"
  fi
  if [ -n "${E2E_DIR:-}" ] && [ -z "${E2E_KEEP:-}" ]; then rm -rf "$E2E_DIR"; fi
}

# Starts Xvfb on a free display; tries another number when the server does
# not come up (another X server may take a number between the claim and the
# start). Sets DISPLAY, E2E_CLAIMED_DISPLAY.
e2e_start_display() {
  local geometry=$1 attempt n pid i
  for attempt in 1 2 3; do
    n=$(e2e_free_display) || break
    E2E_CLAIMED_DISPLAY=$n
    Xvfb ":$n" -screen 0 "$geometry" -nolisten tcp -noreset +extension GLX +extension RANDR \
      >"$E2E_DIR/xvfb.log" 2>&1 9>&- &
    pid=$!
    for i in $(seq 1 100); do
      if [ -e "/tmp/.X11-unix/X$n" ] && DISPLAY=":$n" xdpyinfo >/dev/null 2>&1; then
        E2E_PIDS+=($pid)
        export DISPLAY=":$n"
        return 0
      fi
      e2e_alive "$pid" || break
      sleep 0.1
    done
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    rm -rf "/tmp/.frostlumen-display-$n"
    E2E_CLAIMED_DISPLAY=
  done
  return 1
}

e2e_setup() {
  local geometry=${1:-1024x768x24} sound=${2:-sound}
  trap e2e_teardown EXIT
  e2e_lock "${E2E_WAIT_NOTE:-e2e: waiting for another run that uses the Wine prefix to end}"
  e2e_clean_stale
  E2E_DIR=$(mktemp -d /tmp/frostlumen-e2e.XXXXXX)
  echo $$ >"$E2E_DIR/owner"
  e2e_make_prefix || e2e_setup_failed "the Wine prefix $(e2e_prefix_dir) could not be made"
  # A session left by a run that was killed ends by itself; one that does not
  # is not this run's to end, and runs in it would get its display (or none).
  e2e_wait_session "${E2E_SESSION_WAIT:-30}" ||
    e2e_setup_failed "a Wine session of the prefix that this run did not start is still running after ${E2E_SESSION_WAIT:-30} s"
  E2E_SESSION_OURS=1
  export WINEPREFIX="$(e2e_prefix_dir)" WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  # Wine 8's PulseAudio stream asks the server to hold three of its 10 ms periods
  # (25 ms granted by the null sink); a stall of Wine's audio threads longer than
  # that is heard as a silence. Asked for 100 ms, the server holds 70 ms and Wine's
  # period becomes 20 ms, which bridges most stalls under load (figures:
  # bench/wine/intro-audio-load.sh). Neither Wine's registry nor the program has a
  # setting for it. Set but empty, Wine's own request stands.
  export PULSE_LATENCY_MSEC=${PULSE_LATENCY_MSEC-100}

  e2e_start_display "$geometry" ||
    e2e_setup_failed "no X display could be started ($(tail -n 1 "$E2E_DIR/xvfb.log" 2>/dev/null || echo 'no free display number'))"

  mkdir -p "$E2E_DIR/run/pulse"
  chmod 700 "$E2E_DIR/run"
  export XDG_RUNTIME_DIR="$E2E_DIR/run" PULSE_RUNTIME_PATH="$E2E_DIR/run/pulse"
  export PULSE_SERVER="unix:$E2E_DIR/run/pulse/native"
  # Without a server at that address (and none spawned, as the address is
  # given) the program finds no sound device.
  [ "$sound" = nosound ] && return 0
  HOME="$E2E_DIR" pulseaudio -n --daemonize=no --use-pid-file=no --exit-idle-time=-1 \
    --disallow-module-loading=no \
    -L "module-native-protocol-unix socket=$E2E_DIR/run/pulse/native auth-anonymous=1" \
    -L "module-null-sink sink_name=nullsink rate=44100 channels=2" \
    -L "module-always-sink" \
    >"$E2E_DIR/pulse.log" 2>&1 9>&- &
  E2E_PIDS+=($!)
  local i
  for i in $(seq 1 100); do
    pactl info >/dev/null 2>&1 && break
    sleep 0.1
  done
  pactl set-default-sink nullsink >/dev/null 2>&1 ||
    e2e_setup_failed "no PulseAudio server with a null sink could be started ($(tail -n 1 "$E2E_DIR/pulse.log" 2>/dev/null))"
}

# Starts an executable under Wine in the background.
e2e_start_exe() {
  local exe=$1
  ( wine "$exe" >"$E2E_DIR/wine.log" 2>&1 9>&-; echo $? >"$E2E_DIR/exit" ) 9>&- &
  E2E_PID=$!
  E2E_PIDS+=($E2E_PID)
}

# Waits until a window with this name is mapped; sets E2E_WINDOW. Gives up at
# once when the program started by e2e_start_exe has ended.
e2e_wait_window() {
  local name=$1 timeout=${2:-30} i
  for i in $(seq 1 $((timeout * 10))); do
    E2E_WINDOW=$(xdotool search --onlyvisible --name "^$name\$" 2>/dev/null | head -n 1)
    [ -n "$E2E_WINDOW" ] && return 0
    [ -f "$E2E_DIR/exit" ] && return 1
    sleep 0.1
  done
  return 1
}

# Presses each key (or combination such as alt+F4) and holds it for 0.3 s, as a
# person would: the intro reads the key state between messages, so a key that
# goes down and up within one burst of messages is never seen.
e2e_key() {
  if [ -n "${E2E_WINDOW:-}" ]; then
    xdotool windowfocus --sync "$E2E_WINDOW" 2>/dev/null || true
  fi
  local key
  for key in "$@"; do
    xdotool keydown --clearmodifiers "$key"
    sleep 0.3
    xdotool keyup "$key"
  done
}

# Waits for the exe to end; prints its exit code, or "timeout".
e2e_wait_exit() {
  local timeout=${1:-20} i
  for i in $(seq 1 $((timeout * 10))); do
    if [ -f "$E2E_DIR/exit" ]; then cat "$E2E_DIR/exit"; return 0; fi
    sleep 0.1
  done
  echo timeout
}

e2e_running() { [ ! -f "$E2E_DIR/exit" ]; }

e2e_screenshot() { import -display "$DISPLAY" -window root "$1"; }

# Records the null sink's monitor as raw 16-bit stereo 44100 Hz frames.
e2e_record_start() {
  parec -d nullsink.monitor --format=s16le --rate=44100 --channels=2 --raw >"$1" 2>"$E2E_DIR/parec.log" 9>&- &
  E2E_RECORDER=$!
  E2E_PIDS+=($E2E_RECORDER)
}

e2e_record_stop() {
  kill "$E2E_RECORDER" 2>/dev/null
  wait "$E2E_RECORDER" 2>/dev/null
  return 0
}
