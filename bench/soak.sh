#!/usr/bin/env bash
# Soak: Orvane's main window (driven by bench/soak_driver, which is the window main.cpp makes) against the
# loopback demo site, for many cycles. Each cycle is one full count refresh of the directory, with the
# pages opened and closed, the trips to the tray and back and the directory exchanges spread evenly
# over the cycles. After every cycle it prints the total PSS of Orvane and its browser-engine helper
# processes, Orvane's open descriptors and its threads, and at the end compares the last figures with
# those after the first cycle: PSS within +5 %, descriptors and threads back to their count. Each page is
# closed once it has loaded. The figures compared are both taken once the program has been quiet a while
# (quiet_down), so that neither catches a worker thread or a socket on its way out. PSS shares
# the libraries' pages with every other process that maps them, so other programs starting or ending on
# the machine move it; the total private memory beside it is Orvane's alone.
# Each memory figure is taken twice: as it stands, and right after the memory trimming's own work, which
# hands the allocator's free pages back. A user's Orvane trims on a timer by default; memory that comes
# back then was free, not leaked, so the verdicts are given for both. So "as it stands" is one cycle's
# work after the last trim; TRIM=0 takes no trimmed figures, for the curve of a process never trimmed.
# Usage: [WARMUP_SECONDS=90] bench/soak.sh [percent]  (100, the default: 200 cycles, 500 pages, 50 tray trips, 20
# exchanges; a smaller percent scales all four down) after a build in build/ with the benchmarks on.
set -euo pipefail
cd "$(dirname "$0")/.."
percent=${1:-100}
settle=${SETTLE_SECONDS:-2}
cycles=$(((200 * percent + 99) / 100))
pages=$((500 * percent / 100)) trays=$((50 * percent / 100)) exchanges=$((20 * percent / 100))
source bench/lib.sh

work=$(mktemp -d)
site_pid="" driver=""
finish() {
  [ -z "$driver" ] || kill "$driver" 2>/dev/null || true
  kill $site_pid 2>/dev/null || true
  rm -rf "$work"
  if declare -F cleanup_private_session >/dev/null; then cleanup_private_session; fi
}
trap finish EXIT
start_demo_site "$work/site.out"

mkdir -p "$work/app/data"
build/make_directory tools/demo/directory.csv "$work/app/data/Orvane.dat" "$site" >/dev/null
printf '[Servers]\r\nUpdateServer=%s\r\nWebSite=%s\r\n' "$site" "$site" >"$work/app/Servers.ini"
# The timed memory trimming off: it gives pages back at moments of its own, which would move each figure
# by tens of MiB whichever way and hide a slow growth.
printf '[Other]\r\nCreateDeskTopLink=0\r\n[Normal]\r\nIsFristRun=0\r\nIsPutMemory=0\r\n' >"$work/app/SysOption.orv"

coproc DRIVER { HOME=$work exec build/bench/soak_driver "$work/app/" 2>"$work/driver.log"; }
driver=$DRIVER_PID
in=${DRIVER[1]} out=${DRIVER[0]}
fail() { echo "soak: $*" >&2; tail -n 20 "$work/driver.log" >&2; exit 1; }
read -r -t 180 reply <&"$out" || fail "the window did not start"
[ "$reply" = ready ] || fail "the window did not start: $reply"
# The first cycle begins once the start's deferred work is done: Orvane's featured popup comes 20 s after
# the start, and the engine's first clean-up of its history, about a minute after it, opens a journal it
# then keeps. Both come once whatever the program does, so they belong to no cycle.
sleep "${WARMUP_SECONDS:-90}"

# One command to the window, waiting for its end.
send() {
  echo "$*" >&"$in"
  read -r -t 600 reply <&"$out" || fail "no answer to $*"
  [ "$reply" = "done $1" ] || fail "$*: $reply"
}

# How many of `total` fall into cycle `c` of `cycles`, spread evenly, rounded up so that the first cycle
# does one of each kind there is: the figures after it, which the end is held to, then include what each
# kind of work opens once and keeps (the engine's files, a connection pool). The last cycle does less: at
# 100 %, 3 pages, a tray trip and an exchange in the first, 2 pages in the last.
share() { echo $((($2 * $1 + cycles - 1) / cycles - ($2 * ($1 - 1) + cycles - 1) / cycles)); }

# Prints Orvane's open descriptors and its threads, "descriptors threads".
counts() { echo "$(ls "/proc/$driver/fd" | wc -l) $(awk '/^Threads:/ {print $2}' "/proc/$driver/status")"; }

# Waits until Orvane's descriptor and thread counts have stayed as they are for QUIET_SECONDS (65), at
# most 240 s: the engine lets its idle worker threads go one at a time, 30 s apart, and closes sockets the
# pages no longer use. The figures the end is held to, after the first cycle and at the end, are both
# taken so.
quiet_down() {
  local last="" since=$SECONDS start=$SECONDS now
  while ((SECONDS - start < 240)); do
    now=$(counts)
    [ "$now" = "$last" ] || { last=$now since=$SECONDS; }
    ((SECONDS - since >= ${QUIET_SECONDS:-65})) && return
    sleep 1
  done
  echo "soak: still busy after 240 s ($last descriptors and threads); the figures are taken anyway" >&2
}

# Prints "PSS private PSS-trimmed private-trimmed descriptors threads".
figures() {
  sleep "$settle"
  local pss private fds threads
  pss=$(tree_memory "$driver" Pss)
  private=$(tree_memory "$driver" Private)
  read -r fds threads <<<"$(counts)"
  if [ "${TRIM:-1}" = 0 ]; then
    echo "$pss $private $pss $private $fds $threads"
    return
  fi
  send trim
  echo "$pss $private $(tree_memory "$driver" Pss) $(tree_memory "$driver" Private) $fds $threads"
}

mib() { echo "scale=1; $1 / 1024" | bc; }
# What Orvane's descriptors lead to, one a line; and its threads' names.
# A descriptor or thread may go while it is listed: what is left is listed.
open_files() { { find "/proc/$driver/fd" -mindepth 1 -printf '%l\n' 2>/dev/null || true; } | sort; }
thread_names() { { cat /proc/"$driver"/task/*/comm 2>/dev/null || true; } | sort; }

printf '%-7s %6s %6s %5s %8s %8s %8s %8s %6s %7s\n' "" "" "" "" "PSS MiB" "" "private" "MiB" "" ""
printf '%-7s %6s %6s %5s %8s %8s %8s %8s %6s %7s\n' cycle pages trays exch "" trimmed "" trimmed fds threads
row() {
  printf '%-7s %6s %6s %5s %8s %8s %8s %8s %6s %7s\n' "$1" "$2" "$3" "$4" "$(mib "$5")" "$(mib "$7")" "$(mib "$6")" \
    "$(mib "$8")" "$9" "${10}"
}
read -r pss private tpss tprivate fds threads <<<"$(figures)"
[ -n "$threads" ] || fail "no figures"
row start 0 0 0 "$pss" "$private" "$tpss" "$tprivate" "$fds" "$threads"
opened=0 tripped=0 exchanged=0
for c in $(seq 1 "$cycles"); do
  send refresh
  for _ in $(seq 1 "$(share "$c" "$pages")"); do
    send page "$site/article/$((opened % 40 + 1)).html"
    opened=$((opened + 1))
  done
  for _ in $(seq 1 "$(share "$c" "$trays")"); do
    send tray
    tripped=$((tripped + 1))
  done
  for _ in $(seq 1 "$(share "$c" "$exchanges")"); do
    send exchange
    exchanged=$((exchanged + 1))
  done
  if [ "$c" -eq 1 ] || [ "$c" -eq "$cycles" ]; then quiet_down; fi
  read -r pss private tpss tprivate fds threads <<<"$(figures)"
  [ -n "$threads" ] || fail "no figures after cycle $c"
  row "$c" "$opened" "$tripped" "$exchanged" "$pss" "$private" "$tpss" "$tprivate" "$fds" "$threads"
  if [ "$c" -eq 1 ]; then
    first_pss=$pss first_private=$private first_tpss=$tpss first_tprivate=$tprivate first_fds=$fds first_threads=$threads
    open_files >"$work/fds.first"
    thread_names >"$work/threads.first"
  fi
done

verdict() { if [ "$1" = 1 ]; then echo met; else echo "NOT met"; fi; }
percent() { echo "scale=1; 100 * ($2 - $1) / $1" | bc; }
# what `$1` names, after the first cycle ($2) and at the end ($3), KiB; with a verdict when `$4` is set
growth_line() {
  local growth
  growth=$(percent "$2" "$3")
  printf '%s after the first cycle %s MiB, at the end %s MiB: %s %%' "$1" "$(mib "$2")" "$(mib "$3")" "$growth"
  if [ -n "${4:-}" ]; then printf ' (goal at most +5 %%): %s' "$(verdict "$(echo "$growth <= 5" | bc)")"; fi
  echo
}
echo
growth_line PSS "$first_pss" "$pss" goal
growth_line 'PSS, trimmed' "$first_tpss" "$tpss" goal
growth_line 'private memory' "$first_private" "$private"
growth_line 'private memory, trimmed' "$first_tprivate" "$tprivate"
printf 'descriptors after the first cycle %s, at the end %s: %s\n' "$first_fds" "$fds" "$(verdict $((fds <= first_fds)))"
printf 'threads after the first cycle %s, at the end %s: %s\n' "$first_threads" "$threads" "$(verdict $((threads <= first_threads)))"
thread_names >"$work/threads.end"
echo "threads gone (<) since the first cycle, and new (>):"
diff "$work/threads.first" "$work/threads.end" | sed -n 's/^\([<>]\) /  \1 /p' || true
open_files >"$work/fds.end"
echo "descriptors open at the end that were not after the first cycle:"
comm -13 "$work/fds.first" "$work/fds.end" | while read -r target; do
  echo "  $target"
  # a socket's ends and state, when it is one of TCP or a local one
  if [[ $target =~ ^socket:\[([0-9]+)\]$ ]]; then
    ss -tuxanpeH 2>/dev/null | grep -F "ino:${BASH_REMATCH[1]} " | sed 's/^/    /' || true
  fi
done
