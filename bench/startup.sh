#!/usr/bin/env bash
# Times how long Orvane takes from its start to a visible main window, beside a bare window with a web
# view measured the same way, alternating runs, medians. Usage: bench/startup.sh [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-10}
source bench/lib.sh

work=$(mktemp -d)
trap 'rm -rf "$work"; declare -F cleanup_private_session >/dev/null && cleanup_private_session' EXIT

# Milliseconds from launch until the program's window `title` is on screen.
time_to_window() {
  local title=$1; shift
  local start end pid
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1 &
  pid=$!
  until xdotool search --all --onlyvisible --pid "$pid" --name "$title" >/dev/null 2>&1; do
    kill -0 "$pid" 2>/dev/null || { echo "$* ended without a window" >&2; return 1; }
    [ $(($(date +%s%N) - start)) -lt 30000000000 ] || { kill "$pid"; echo "$* showed no window" >&2; return 1; }
    sleep 0.005
  done
  end=$(date +%s%N)
  kill -TERM "$pid"
  wait "$pid" 2>/dev/null || true
  echo $(((end - start) / 1000000))
}

orvane=() bare=()
for _ in $(seq 1 "$runs"); do
  rm -rf "$work/app" && mkdir -p "$work/app/data" && cp "${ORVANE_BIN:-build/Orvane}" "$work/app/Orvane"
  build/make_directory tools/demo/directory.csv "$work/app/data/Orvane.dat" http://127.0.0.1:9 >/dev/null
  # an initialised folder, as after the first start, so each run measures the same path
  printf '[Other]\r\nCreateDeskTopLink=0\r\n[Normal]\r\nIsFristRun=0\r\nIsHide=1\r\n' > "$work/app/SysOption.orv"
  orvane+=("$(HOME=$work time_to_window 'Orvane V1.5' "$work/app/Orvane")")
  bare+=("$(time_to_window 'bare webview' build/bench/bare_webview 1)")
done

[ -n "${BENCH_NO_HEADER:-}" ] || figure_header
figure_row "start to window on screen, ms, $runs runs" \
  "$(printf '%s\n' "${orvane[@]}" | median)" "$(printf '%s\n' "${bare[@]}" | median)"
