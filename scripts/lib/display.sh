# Sourced by the scripts: starts a private X display with a system-tray host when none is given,
# and stops both when the calling script ends.

start_private_display() {
  local n=90
  while [ -e "/tmp/.X${n}-lock" ] || [ -e "/tmp/.X11-unix/X${n}" ]; do n=$((n + 1)); done
  Xvfb ":${n}" -screen 0 1366x768x24 -nolisten tcp >/dev/null 2>&1 &
  XVFB_PID=$!
  export DISPLAY=":${n}"
  for _ in $(seq 1 100); do
    xdpyinfo >/dev/null 2>&1 && break
    sleep 0.1
  done
  xdpyinfo >/dev/null 2>&1 || { echo "Xvfb did not start" >&2; return 1; }
  trayer --edge bottom --align right --widthtype request --height 24 --SetDockType true >/dev/null 2>&1 &
  TRAYER_PID=$!
  for _ in $(seq 1 50); do
    xdotool search --class trayer >/dev/null 2>&1 && break
    sleep 0.1
  done
  trap stop_private_display EXIT
}

stop_private_display() {
  [ -n "${TRAYER_PID:-}" ] && kill "$TRAYER_PID" 2>/dev/null
  [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null
  wait 2>/dev/null || true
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
  XDG_RUNTIME_DIR=$(mktemp -d)
  chmod 700 "$XDG_RUNTIME_DIR"
  export XDG_RUNTIME_DIR
}
