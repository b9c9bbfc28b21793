#!/usr/bin/env bash
# Memory at rest, as total PSS over the program and its browser-engine helper processes, and as their
# total private memory, which other programs sharing the same libraries do not move:
#  - Orvane shown with its start page and the demo directory, beside bare_portal (a tree of the same
#    captions and one web view on the same page), alternating runs, medians;
#  - the same Orvane after it has been hidden to the tray for TRAY_SECONDS with memory trimming on,
#    against its own shown figure of that run.
# Usage: bench/idle_memory.sh [runs]  (after a build in build/ with the benchmarks on)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-3}
settle=${SETTLE_SECONDS:-10}
tray=${TRAY_SECONDS:-60}
source bench/lib.sh

work=$(mktemp -d)
site_pid=""
trap 'kill $site_pid 2>/dev/null || true; rm -rf "$work"; declare -F cleanup_private_session >/dev/null && cleanup_private_session' EXIT
port=$((20000 + RANDOM % 20000))
build/demo_site "$port" tools/demo >/dev/null 2>&1 &
site_pid=$!
site=http://127.0.0.1:$port
for _ in $(seq 1 100); do
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
  kill -0 "$site_pid" 2>/dev/null || { echo "the demo site did not start" >&2; exit 1; }
  sleep 0.1
done

shown=() hidden=() floor=() shown_private=() hidden_private=() floor_private=()
for _ in $(seq 1 "$runs"); do
  rm -rf "$work/app" && mkdir -p "$work/app/data" && cp "${ORVANE_BIN:-build/Orvane}" "$work/app/Orvane"
  build/make_directory tools/demo/directory.csv "$work/app/data/Orvane.dat" "$site" >/dev/null
  printf '[Servers]\r\nUpdateServer=%s\r\nWebSite=%s\r\n' "$site" "$site" > "$work/app/Servers.ini"
  printf '[Other]\r\nCreateDeskTopLink=0\r\n[Normal]\r\nIsFristRun=0\r\nIsPutMemory=1\r\nPutMemoryTime=2000\r\n' \
    > "$work/app/SysOption.orv"
  HOME=$work "$work/app/Orvane" >/dev/null 2>&1 &
  orvane=$!
  wait_window "$orvane" 'Orvane V1.5'
  sleep "$settle"
  shown+=("$(tree_memory "$orvane" Pss)")
  shown_private+=("$(tree_memory "$orvane" Private)")
  # a click on the tray icon (the program's window named "Orvane") hides the main window, as a user's
  # would; without a window manager the maximised window covers the tray, so the tray comes forward first
  icon=""
  for w in $(xdotool search --pid "$orvane"); do
    [ "$(xdotool getwindowname "$w" 2>/dev/null)" != Orvane ] || icon=$w
  done
  [ -n "$icon" ] || { echo "no tray icon" >&2; exit 1; }
  for t in $(xdotool search --class trayer); do xdotool windowraise "$t"; done
  eval "$(xdotool getwindowgeometry --shell "$icon")"
  xdotool mousemove --sync $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 1
  sleep "$tray"
  if xdotool search --all --onlyvisible --pid "$orvane" --name 'Orvane V1.5' >/dev/null 2>&1; then
    echo "the tray click did not hide the window" >&2
    exit 1
  fi
  hidden+=("$(tree_memory "$orvane" Pss)")
  hidden_private+=("$(tree_memory "$orvane" Private)")
  kill -TERM "$orvane"; wait "$orvane" 2>/dev/null || true

  build/bench/bare_portal tools/demo/directory.csv "$site/vistasoft/index.html" >/dev/null 2>&1 &
  bare=$!
  wait_window "$bare" 'bare portal'
  sleep "$settle"
  floor+=("$(tree_memory "$bare" Pss)")
  floor_private+=("$(tree_memory "$bare" Private)")
  kill -TERM "$bare"; wait "$bare" 2>/dev/null || true
done

mib() { echo "scale=1; $1 / 1024" | bc; }
mib_median() { mib "$(printf '%s\n' "$@" | median)"; }
s=$(mib_median "${shown[@]}") h=$(mib_median "${hidden[@]}") f=$(mib_median "${floor[@]}")
sp=$(mib_median "${shown_private[@]}") hp=$(mib_median "${hidden_private[@]}") fp=$(mib_median "${floor_private[@]}")
[ -n "${BENCH_NO_HEADER:-}" ] || figure_header
figure_row "idle, total PSS MiB (floor: bare portal), $runs runs" "$s" "$f"
figure_row "idle, total private MiB (floor: bare portal)" "$sp" "$fp"
figure_row "tray ${tray} s, total PSS MiB (floor: shown idle)" "$h" "$s"
figure_row "tray ${tray} s, total private MiB (floor: shown idle)" "$hp" "$sp"
