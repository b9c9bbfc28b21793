#!/usr/bin/env bash
# Orvane's memory while a hostile server offers 100 MB for the version record (and every other file),
# beside the same program started against a server that answers nothing, in the same run. A download
# is capped as it arrives, so the figures should differ by a few MiB at most.
# Usage: bench/record_memory.sh  (after a build in build/ with ORVANE_BENCHMARKS=ON)
set -euo pipefail
cd "$(dirname "$0")/.."

source bench/lib.sh
work=$(mktemp -d)
server=""
trap '[ -z "$server" ] || kill "$server" 2>/dev/null; rm -rf "$work"; declare -F cleanup_private_session >/dev/null && cleanup_private_session' EXIT
settle=${SETTLE_SECONDS:-10}
port=${BIG_BODY_PORT:-18931}
megabytes=${BIG_BODY_MEGABYTES:-100}

build/bench/big_body_server "$port" "$megabytes" &
server=$!

# Resident and peak resident KiB of Orvane's own process once it has run `settle` seconds against `site`.
measure() {
  local app="$work/$1" site=$2
  mkdir -p "$app/data"
  cp build/Orvane "$app/"
  build/make_directory tools/demo/directory.csv "$app/data/Orvane.dat" http://127.0.0.1:9 >/dev/null
  printf '[Servers]\r\nUpdateServer=%s\r\nWebSite=%s\r\n' "$site" http://127.0.0.1:9 > "$app/Servers.ini"
  printf '[Other]\r\nCreateDeskTopLink=0\r\n[Normal]\r\nIsFristRun=0\r\nIsPutMemory=0\r\n' > "$app/SysOption.orv"
  printf '[System]\r\nEdtionID=1.5\r\nPriodID=1\r\nFriendLink=0\r\n' > "$app/SysInfo.tbk"
  HOME=$work "$app/Orvane" 2>/dev/null &
  local orvane=$!
  wait_window "$orvane" 'Orvane V1.5'
  sleep "$settle"
  awk '/^VmRSS:/ {rss = $2} /^VmHWM:/ {hwm = $2} END {print rss, hwm}' "/proc/$orvane/status"
  # the program aside, nothing the size of what was offered may land in the folder
  find "$app" -type f ! -name Orvane -size +1M -printf '  %p: %s bytes landed\n' >&2
  [ -e "$app/SysInfoNew.tbk" ] && echo "  $1: a version record was accepted" >&2
  kill -TERM "$orvane"; wait "$orvane" || true
}

read -r idle_rss idle_hwm < <(measure idle http://127.0.0.1:9)
read -r offered_rss offered_hwm < <(measure offered "http://127.0.0.1:$port")

mib() { echo "scale=1; $1 / 1024" | bc; }
printf 'Orvane process memory, MiB (%s MB offered for the version record):\n' "$megabytes"
printf '  %-40s %8s %8s\n' '' resident peak
printf '  %-40s %8s %8s\n' 'idle (nothing answers)' "$(mib "$idle_rss")" "$(mib "$idle_hwm")"
printf '  %-40s %8s %8s\n' 'record offered' "$(mib "$offered_rss")" "$(mib "$offered_hwm")"
printf '  %-40s %8s %8s\n' 'difference' "$(mib $((offered_rss - idle_rss)))" "$(mib $((offered_hwm - idle_hwm)))"
