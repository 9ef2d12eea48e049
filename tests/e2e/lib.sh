# Shell functions for end-to-end runs of the Windows executables under Wine.
# Each run gets its own virtual X display (Xvfb), its own PulseAudio with a null
# sink and a private runtime directory; everything started is stopped by process
# id on exit. The Wine prefix is made once, in the build tree, and shared, so
# runs must not overlap.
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
# Teardown runs from an EXIT trap.

E2E_PIDS=()

e2e_log() { echo "e2e: $*" >&2; }

# The one prefix: FROSTLUMEN_WINEPREFIX (set by CTest and the tools), else the
# repository's build/wineprefix.
E2E_REPO=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
e2e_prefix_dir() {
  echo "${FROSTLUMEN_WINEPREFIX:-$E2E_REPO/build/wineprefix}"
}

# Makes the Wine prefix once: 32-bit, no desktop integration, and Wine drawing
# the window frames itself so that a window's X geometry includes its frame.
e2e_make_prefix() {
  local prefix
  prefix=$(e2e_prefix_dir)
  if [ -f "$prefix/.frostlumen-ready" ]; then return 0; fi
  rm -rf "$prefix"
  mkdir -p "$(dirname "$prefix")"
  local lock="$prefix.lock"
  (
    flock 9
    if [ -f "$prefix/.frostlumen-ready" ]; then exit 0; fi
    export WINEPREFIX="$prefix" WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    unset DISPLAY
    wineboot --init >/dev/null 2>&1
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /t REG_SZ /d N /f >/dev/null 2>&1
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
    wineserver -w
    touch "$prefix/.frostlumen-ready"
  ) 9>"$lock"
}

e2e_free_display() {
  local n
  for n in $(seq 100 999); do
    if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then
      # Claim the number atomically against parallel runs.
      if mkdir "/tmp/.frostlumen-display-$n" 2>/dev/null; then
        E2E_CLAIMED_DISPLAY=$n
        echo "$n"
        return 0
      fi
    fi
  done
  return 1
}

e2e_teardown() {
  local pid
  if [ -n "${WINEPREFIX:-}" ] && [ -d "${WINEPREFIX:-}" ]; then wineserver -k >/dev/null 2>&1; fi
  for pid in "${E2E_PIDS[@]}"; do
    kill "$pid" 2>/dev/null
  done
  for pid in "${E2E_PIDS[@]}"; do
    wait "$pid" 2>/dev/null
  done
  if [ -n "${E2E_CLAIMED_DISPLAY:-}" ]; then
    rmdir "/tmp/.frostlumen-display-$E2E_CLAIMED_DISPLAY" 2>/dev/null
  fi
  if [ -n "${E2E_DIR:-}" ] && [ -z "${E2E_KEEP:-}" ]; then rm -rf "$E2E_DIR"; fi
}

e2e_setup() {
  local geometry=${1:-1024x768x24} sound=${2:-sound}
  E2E_DIR=$(mktemp -d /tmp/frostlumen-e2e.XXXXXX)
  trap e2e_teardown EXIT
  e2e_make_prefix
  # The runs share the prefix and so its wineserver: CTest runs them one at a time
  # (resource lock "wine").
  export WINEPREFIX="$(e2e_prefix_dir)" WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  # Wine 8's PulseAudio stream asks the server to hold three of its 10 ms periods
  # (25 ms granted by the null sink); a stall of Wine's audio threads longer than
  # that is heard as a silence. Asked for 100 ms, the server holds 70 ms and Wine's
  # period becomes 20 ms, which bridges most stalls under load (figures:
  # bench/wine/intro-audio-load.sh). Neither Wine's registry nor the program has a
  # setting for it. Set but empty, Wine's own request stands.
  export PULSE_LATENCY_MSEC=${PULSE_LATENCY_MSEC-100}

  local n
  n=$(e2e_free_display) || { e2e_log "no free display"; return 1; }
  E2E_CLAIMED_DISPLAY=$n
  Xvfb ":$n" -screen 0 "$geometry" -nolisten tcp -noreset +extension GLX +extension RANDR \
    >"$E2E_DIR/xvfb.log" 2>&1 &
  E2E_PIDS+=($!)
  export DISPLAY=":$n"
  local i
  for i in $(seq 1 100); do
    [ -e "/tmp/.X11-unix/X$n" ] && break
    sleep 0.1
  done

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
    >"$E2E_DIR/pulse.log" 2>&1 &
  E2E_PIDS+=($!)
  for i in $(seq 1 100); do
    pactl info >/dev/null 2>&1 && break
    sleep 0.1
  done
  pactl set-default-sink nullsink >/dev/null 2>&1 || true
}

# Starts an executable under Wine in the background.
e2e_start_exe() {
  local exe=$1
  ( wine "$exe" >"$E2E_DIR/wine.log" 2>&1; echo $? >"$E2E_DIR/exit" ) &
  E2E_PID=$!
  E2E_PIDS+=($E2E_PID)
}

# Waits until a window with this name is mapped; sets E2E_WINDOW.
e2e_wait_window() {
  local name=$1 timeout=${2:-30} i
  for i in $(seq 1 $((timeout * 10))); do
    E2E_WINDOW=$(xdotool search --onlyvisible --name "^$name\$" 2>/dev/null | head -n 1)
    [ -n "$E2E_WINDOW" ] && return 0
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
  parec -d nullsink.monitor --format=s16le --rate=44100 --channels=2 --raw >"$1" 2>"$E2E_DIR/parec.log" &
  E2E_RECORDER=$!
  E2E_PIDS+=($E2E_RECORDER)
}

e2e_record_stop() {
  kill "$E2E_RECORDER" 2>/dev/null
  wait "$E2E_RECORDER" 2>/dev/null
  return 0
}
