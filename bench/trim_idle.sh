#!/usr/bin/env bash
# Resident memory of Orvane idling in the tray, with memory trimming on (every 2 s) and off, both started
# hidden at the same moment and measured after the same idle time. Usage: bench/trim_idle.sh [seconds]
set -euo pipefail
cd "$(dirname "$0")/.."
idle=${1:-600}
source scripts/lib/display.sh
ensure_display
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"; cleanup_private_session' EXIT

start() { # folder, IsPutMemory
  mkdir -p "$work/$1/app/data" "$work/$1/run"
  chmod 700 "$work/$1/run"
  cp build/Orvane "$work/$1/app/"
  build/make_directory tools/demo/directory.csv "$work/$1/app/data/Orvane.dat" http://127.0.0.1:9 >/dev/null
  printf '[Servers]\r\nUpdateServer=http://127.0.0.1:9\r\nWebSite=http://127.0.0.1:9\r\n' > "$work/$1/app/Servers.ini"
  printf '[Other]\r\nCreateDeskTopLink=0\r\n[Normal]\r\nIsFristRun=0\r\nIsPutMemory=%s\r\nPutMemoryTime=2000\r\n' "$2" \
    > "$work/$1/app/SysOption.orv"
  HOME="$work/$1" XDG_RUNTIME_DIR="$work/$1/run" "$work/$1/app/Orvane" -hide >/dev/null 2>&1 &
  echo $!
}
on=$(start trim-on 1)
off=$(start trim-off 0)
sleep "$idle"
rss() { awk '/^VmRSS/ {print $2}' "/proc/$1/status"; }
printf 'resident memory of the Orvane process after %d s idle in the tray:\n' "$idle"
printf '  trimming on   %6d KiB\n' "$(rss "$on")"
printf '  trimming off  %6d KiB\n' "$(rss "$off")"
