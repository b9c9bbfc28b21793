#!/usr/bin/env bash
# Times Orvane's start beside a bare portal (a tree and one web view showing the same start page),
# alternating runs, medians: from the launch to the main window on screen, and to the start page's first
# paint with content, which the page itself reports to the demo site. Usage: bench/startup.sh [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-10}
source bench/lib.sh

work=$(mktemp -d)
site_pid=""
trap 'kill $site_pid 2>/dev/null || true; rm -rf "$work"; declare -F cleanup_private_session >/dev/null && cleanup_private_session' EXIT
start_demo_site "$work/site.out"

# "<ms to window on screen> <ms to the start page painted>" for a launch of the program (the remaining
# arguments) whose window is named `title`.
time_start() {
  local title=$1; shift
  local start end pid seen painted
  seen=$(paints_seen "$work/site.out")
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1 &
  pid=$!
  until xdotool search --all --onlyvisible --pid "$pid" --name "$title" >/dev/null 2>&1; do
    kill -0 "$pid" 2>/dev/null || { echo "$* ended without a window" >&2; return 1; }
    [ $(($(date +%s%N) - start)) -lt 30000000000 ] || { kill "$pid"; echo "$* showed no window" >&2; return 1; }
    sleep 0.005
  done
  end=$(date +%s%N)
  painted=$(next_paint "$work/site.out" "$seen" "$pid")
  kill -TERM "$pid"
  wait "$pid" 2>/dev/null || true
  [ -n "$painted" ] || { echo "$* never painted its start page" >&2; return 1; }
  echo "$(((end - start) / 1000000)) $((painted - start / 1000000))"
}

orvane=() bare=()
for _ in $(seq 1 "$runs"); do
  rm -rf "$work/app" && mkdir -p "$work/app/data" && cp "${ORVANE_BIN:-build/Orvane}" "$work/app/Orvane"
  build/make_directory tools/demo/directory.csv "$work/app/data/Orvane.dat" http://127.0.0.1:9 >/dev/null
  printf '[Servers]\r\nUpdateServer=%s\r\nWebSite=%s\r\n' "$site" "$site" > "$work/app/Servers.ini"
  # an initialised folder, as after the first start, so each run measures the same path
  printf '[Other]\r\nCreateDeskTopLink=0\r\n[Normal]\r\nIsFristRun=0\r\nIsHide=1\r\n' > "$work/app/SysOption.orv"
  orvane+=("$(HOME=$work time_start 'Orvane V1.5' "$work/app/Orvane")")
  bare+=("$(time_start 'bare portal' build/bench/bare_portal tools/demo/directory.csv "$site/vistasoft/index.html")")
done

column_median() { printf '%s\n' "${@:2}" | cut -d' ' -f"$1" | median; }
[ -n "${BENCH_NO_HEADER:-}" ] || figure_header
figure_row "start to window on screen, ms, $runs runs" "$(column_median 1 "${orvane[@]}")" "$(column_median 1 "${bare[@]}")"
figure_row "start to start page painted, ms" "$(column_median 2 "${orvane[@]}")" "$(column_median 2 "${bare[@]}")"
