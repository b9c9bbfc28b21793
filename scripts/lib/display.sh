# Sourced by the scripts: starts a private X display with a system-tray host when none is given,
# and stops both (and removes the private runtime folder) when the calling script ends.

start_private_display() {
  # Xvfb picks a free display itself and tells us which, so two runs on one machine never meet;
  # -noreset keeps it up when the last client (xdpyinfo, a test) disconnects.
  local fdfile
  fdfile=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1366x768x24 -nolisten tcp -noreset 3>"$fdfile" >/dev/null 2>&1 &
  XVFB_PID=$!
  trap cleanup_private_session EXIT
  local n=""
  for _ in $(seq 1 100); do
    n=$(tr -dc 0-9 <"$fdfile")
    [ -n "$n" ] && break
    sleep 0.1
  done
  rm -f "$fdfile"
  [ -n "$n" ] || { echo "Xvfb did not start" >&2; return 1; }
  export DISPLAY=":${n}"
  start_tray_host
}

# trayer can lose a race with the display coming up; try again until its window is there.
start_tray_host() {
  for _ in 1 2 3 4 5; do
    trayer --edge bottom --align right --widthtype request --height 24 --SetDockType true >/dev/null 2>&1 &
    TRAYER_PID=$!
    for _ in $(seq 1 50); do
      xdotool search --class trayer >/dev/null 2>&1 && return 0
      kill -0 "$TRAYER_PID" 2>/dev/null || break
      sleep 0.1
    done
    kill "$TRAYER_PID" 2>/dev/null || true
  done
  echo "The tray host did not start" >&2
  return 1
}

stop_private_display() {
  [ -n "${TRAYER_PID:-}" ] && kill "$TRAYER_PID" 2>/dev/null
  [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null
  # only what this shell started: a script that found a display started none, and `wait ''` fails
  local pid
  for pid in ${TRAYER_PID:-} ${XVFB_PID:-}; do wait "$pid" 2>/dev/null || true; done
  TRAYER_PID="" XVFB_PID=""
  return 0
}

cleanup_private_session() {
  stop_private_display
  [ -n "${PRIVATE_RUNTIME_DIR:-}" ] && rm -rf "$PRIVATE_RUNTIME_DIR"
  return 0
}

# A private display only when there is no display to use.
ensure_display() {
  if [ -z "${DISPLAY:-}" ]; then
    use_private_runtime_dir
    start_private_display
  fi
}

# A runtime folder of our own, so locks and sockets never meet those of another run.
use_private_runtime_dir() {
  PRIVATE_RUNTIME_DIR=$(mktemp -d)
  chmod 700 "$PRIVATE_RUNTIME_DIR"
  export XDG_RUNTIME_DIR=$PRIVATE_RUNTIME_DIR
  trap cleanup_private_session EXIT
}
