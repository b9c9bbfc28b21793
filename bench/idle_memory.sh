#!/usr/bin/env bash
# Memory at rest, as total PSS over the program and its browser-engine helper processes, and as their
# total private memory, which other programs sharing the same libraries do not move:
#  - Orvane shown with its start page and the demo directory, beside bare_portal (a tree of the same
#    captions and one web view on the same page), alternating runs, medians;
#  - the same Orvane after it has been hidden to the tray for TRAY_SECONDS with memory trimming on,
#    against its own shown figure of that run, and the time from the click that shows it again until
#    the start page has woken and painted its content.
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
start_demo_site "$work/site.out"

shown=() hidden=() floor=() shown_private=() hidden_private=() floor_private=() wake=()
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
  click_tray_icon "$orvane" # hides the window
  sleep "$tray"
  if xdotool search --all --onlyvisible --pid "$orvane" --name 'Orvane V1.5' >/dev/null 2>&1; then
    echo "the tray click did not hide the window" >&2
    exit 1
  fi
  hidden+=("$(tree_memory "$orvane" Pss)")
  hidden_private+=("$(tree_memory "$orvane" Private)")
  # shown again: the time until the page being looked at has woken and painted its content
  seen=$(paints_seen "$work/site.out")
  shown_at=$(now_ms)
  click_tray_icon "$orvane"
  painted=$(next_paint "$work/site.out" "$seen" "$orvane")
  [ -n "$painted" ] || { echo "the start page did not come back" >&2; exit 1; }
  wake+=($((painted - shown_at)))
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
printf '%-52s %10s\n' "tray ${tray} s, shown again: start page painted, ms" "$(printf '%s\n' "${wake[@]}" | median)"
