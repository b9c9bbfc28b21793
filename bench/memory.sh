#!/usr/bin/env bash
# Resident memory of Orvane and its browser-engine helper processes with the first page only and with
# ten pages open, beside a bare tabbed QWebEngineView program measured the same way in the same run.
# Usage: bench/memory.sh  (after a build in build/)
set -euo pipefail
cd "$(dirname "$0")/.."

source bench/lib.sh
work=$(mktemp -d)
trap 'rm -rf "$work"; declare -F cleanup_private_session >/dev/null && cleanup_private_session' EXIT
settle=${SETTLE_SECONDS:-4}

# Resident kilobytes of a process and all its descendants.
tree_rss() {
  ps -eo pid=,ppid=,rss= | awk -v root="$1" '
    { parent[$1] = $2; rss[$1] = $3 }
    END {
      for (p in rss) { q = p; while (q != "" && q != 0 && q != root) q = parent[q]; if (q == root) sum += rss[p] }
      print sum
    }'
}

mkdir -p "$work/app/data"
cp build/Orvane "$work/app/"
build/make_directory tools/demo/directory.csv "$work/app/data/Orvane.dat" http://127.0.0.1:9 >/dev/null
printf '[Servers]\r\nUpdateServer=http://127.0.0.1:9\r\nWebSite=http://127.0.0.1:9\r\n' > "$work/app/Servers.ini"
printf '[Other]\r\nCreateDeskTopLink=0\r\n[Normal]\r\nIsFristRun=0\r\nIsPutMemory=0\r\n' > "$work/app/SysOption.orv"
HOME=$work "$work/app/Orvane" 2>/dev/null &
orvane=$!
wait_window "$orvane" 'Orvane V1.5'
sleep "$settle"
orvane_one=$(tree_rss "$orvane")
window=$(xdotool search --all --onlyvisible --pid "$orvane" --name 'Orvane V1.5' | head -n 1)
xdotool windowfocus --sync "$window" 2>/dev/null || true
for _ in $(seq 1 9); do xdotool key ctrl+t 2>/dev/null; sleep 0.3; done
sleep "$settle"
orvane_ten=$(tree_rss "$orvane")
kill -TERM "$orvane"; wait "$orvane" || true

measure_bare() {
  build/bench/bare_webview "$1" 2>/dev/null &
  local pid=$!
  wait_window "$pid" 'bare webview'
  sleep "$settle"
  tree_rss "$pid"
  kill -TERM "$pid"; wait "$pid" 2>/dev/null || true
}
bare_one=$(measure_bare 1)
bare_ten=$(measure_bare 10)

printf 'resident memory (program and engine helpers), MiB:\n'
printf '  %-14s %8s %8s\n' '' '1 page' '10 pages'
printf '  %-14s %8.1f %8.1f\n' Orvane "$(echo "$orvane_one / 1024" | bc -l)" "$(echo "$orvane_ten / 1024" | bc -l)"
printf '  %-14s %8.1f %8.1f\n' 'bare webview' "$(echo "$bare_one / 1024" | bc -l)" "$(echo "$bare_ten / 1024" | bc -l)"
