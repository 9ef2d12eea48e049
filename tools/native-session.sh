# A private X display (Xvfb with GLX) and a private PulseAudio server with a
# null sink for the native programs; everything started is stopped by process
# id on exit.
#   source tools/native-session.sh; native_setup [nosound]   # DISPLAY, PULSE_SERVER, NATIVE_DIR
NATIVE_PIDS=()

native_teardown() {
  local pid
  for pid in "${NATIVE_PIDS[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${NATIVE_PIDS[@]}"; do wait "$pid" 2>/dev/null; done
  [ -n "${NATIVE_DISPLAY:-}" ] && rmdir "/tmp/.frostlumen-display-$NATIVE_DISPLAY" 2>/dev/null
  [ -n "${NATIVE_DIR:-}" ] && rm -rf "$NATIVE_DIR"
  return 0
}

# Claims the first display number from 100 that no X server holds, by a
# folder of ours that only one caller can make, and prints it; 1 when none.
# The caller removes /tmp/.frostlumen-display-N when it is done.
claim_free_display() {
  local n
  for n in $(seq 100 999); do
    if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ] && mkdir "/tmp/.frostlumen-display-$n" 2>/dev/null; then
      echo "$n"
      return 0
    fi
  done
  return 1
}

native_setup() {
  NATIVE_DIR=$(mktemp -d /tmp/frostlumen-native.XXXXXX)
  trap native_teardown EXIT
  NATIVE_DISPLAY=$(claim_free_display) || { echo "no free display"; return 1; }
  Xvfb ":$NATIVE_DISPLAY" -screen 0 1024x768x24 -nolisten tcp -noreset +extension GLX +extension RANDR \
    >"$NATIVE_DIR/xvfb.log" 2>&1 &
  NATIVE_PIDS+=($!)
  export DISPLAY=":$NATIVE_DISPLAY"
  local i
  for i in $(seq 1 100); do [ -e "/tmp/.X11-unix/X$NATIVE_DISPLAY" ] && break; sleep 0.1; done
  mkdir -p "$NATIVE_DIR/run/pulse"
  chmod 700 "$NATIVE_DIR/run"
  export XDG_RUNTIME_DIR="$NATIVE_DIR/run" PULSE_RUNTIME_PATH="$NATIVE_DIR/run/pulse"
  export PULSE_SERVER="unix:$NATIVE_DIR/run/pulse/native"
  [ "${1:-}" = nosound ] && return 0
  HOME="$NATIVE_DIR" pulseaudio -n --daemonize=no --use-pid-file=no --exit-idle-time=-1 \
    -L "module-native-protocol-unix socket=$NATIVE_DIR/run/pulse/native auth-anonymous=1" \
    -L "module-null-sink sink_name=nullsink rate=44100 channels=2" -L "module-always-sink" \
    >"$NATIVE_DIR/pulse.log" 2>&1 &
  NATIVE_PIDS+=($!)
  for i in $(seq 1 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
  pactl set-default-sink nullsink >/dev/null 2>&1
}

# Waits for the window of this name; prints its id.
native_window() {
  local i id
  for i in $(seq 1 ${2:-300}); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}

# Waits for process $1 (a child of this shell, so not in a subshell) to end;
# sets NATIVE_CODE to its exit code, or "timeout".
native_wait() {
  local pid=$1 i
  NATIVE_CODE=timeout
  for i in $(seq 1 $((${2:-20} * 10))); do
    # An ended child stays a zombie (state Z) until it is waited for.
    if ! kill -0 "$pid" 2>/dev/null || [ "$(awk '{ print $3 }' "/proc/$pid/stat" 2>/dev/null)" = Z ]; then
      wait "$pid"
      NATIVE_CODE=$?
      return 0
    fi
    sleep 0.1
  done
}
