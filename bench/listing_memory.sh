#!/usr/bin/env bash
# Orvane's peak memory over a full count refresh of the demo directory whose listing pages are each just
# under the 8 MiB cap, beside the same refresh of the demo's small pages, in the same run. Pages are
# read as they stream, so the two peaks should differ by a few MiB at most.
# Usage: bench/listing_memory.sh  (after a build in build/ with ORVANE_DEMO_SITE=ON)
set -euo pipefail
cd "$(dirname "$0")/.."

source bench/lib.sh
work=$(mktemp -d)
site_pid=""
trap '[ -z "$site_pid" ] || kill "$site_pid" 2>/dev/null; rm -rf "$work"; declare -F cleanup_private_session >/dev/null && cleanup_private_session' EXIT
big=$((8 * 1024 * 1024 - 1024))

# Peak resident KiB of Orvane's own process over a refresh whose listing pages are `$2` bytes (at
# least as large as the demo makes them), and how many pages went out.
measure() {
  local app="$work/$1" port=$((20000 + RANDOM % 20000))
  local site=http://127.0.0.1:$port
  ORVANE_DEMO_PAGE_BYTES=$2 build/demo_site "$port" tools/demo >"$work/$1.site" 2>&1 &
  site_pid=$!
  mkdir -p "$app/data"
  cp build/Orvane "$app/"
  build/make_directory tools/demo/directory.csv "$app/data/Orvane.dat" "$site" >/dev/null
  printf '[Servers]\r\nUpdateServer=%s\r\nWebSite=%s\r\n[Update]\r\nAllowUnsigned=1\r\n' "$site" "$site" > "$app/Servers.ini"
  printf '[Other]\r\nCreateDeskTopLink=0\r\n[Normal]\r\nIsFristRun=0\r\nIsPutMemory=0\r\n' > "$app/SysOption.orv"
  # the demo site's own issue and friend links: nothing to fetch but the record, then the refresh
  printf '[System]\r\nEdtionID=1.5\r\nPriodID=2\r\nSoftID=1\r\nFriendLink=1\r\nOldDataID=1\r\n' > "$app/SysInfo.tbk"
  HOME=$work "$app/Orvane" 2>/dev/null &
  local orvane=$!
  wait_window "$orvane" 'Orvane V1.5'
  # every page requested, then quiet for three seconds
  local seen=-1 quiet=0
  for _ in $(seq 1 600); do
    local now
    now=$(grep -c '^listed' "$work/$1.site" || true)
    if [ "$now" = "$seen" ] && [ "$now" -gt 0 ]; then quiet=$((quiet + 1)); else quiet=0; seen=$now; fi
    [ "$quiet" -ge 6 ] && break
    sleep 0.5
  done
  awk '/^VmHWM:/ {print $2}' "/proc/$orvane/status"
  echo "$seen" >"$work/$1.pages"
  kill -TERM "$orvane"; wait "$orvane" || true
  kill "$site_pid"; wait "$site_pid" 2>/dev/null || true
  site_pid=""
}

small_hwm=$(measure small 1)
big_hwm=$(measure big "$big")

mib() { echo "scale=1; $1 / 1024" | bc; }
printf 'Orvane peak memory over a full count refresh, MiB:\n'
printf '  %-44s %8s   (%s pages sent)\n' 'demo listing pages (a few hundred bytes)' "$(mib "$small_hwm")" "$(cat "$work/small.pages")"
printf '  %-44s %8s   (%s pages sent)\n' "listing pages of $big bytes" "$(mib "$big_hwm")" "$(cat "$work/big.pages")"
printf '  %-44s %8s\n' 'difference' "$(mib $((big_hwm - small_hwm)))"
