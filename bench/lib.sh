# Sourced by the benchmark scripts: a display, the engine's settings for programs that run as root
# under Xvfb, and the arithmetic every figure needs.

source scripts/lib/display.sh
ensure_display
# Orvane sets these itself; a floor program is plain, so both get them from here alike.
export QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu
[ "$(id -u)" -ne 0 ] || export QTWEBENGINE_DISABLE_SANDBOX=1

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR + 1) / 2)]}'; }

# One line of the table: figure, Orvane, floor (in the same unit), and Orvane / floor.
figure_row() {
  printf '%-52s %10s %10s %7s\n' "$1" "$2" "$3" "$(echo "scale=2; $2 / $3" | bc)"
}
figure_header() { printf '%-52s %10s %10s %7s\n' figure Orvane floor ratio; }

# Total memory in KiB of a process and all its descendants (the engine's helpers), by smaps_rollup
# field: "Pss" (shared pages divided among their users), "Private" (Private_Clean + Private_Dirty).
tree_memory() {
  local pids
  pids=$(ps -eo pid=,ppid= | awk -v root="$1" '
    { parent[$1] = $2 }
    END { for (p in parent) { q = p; while (q != "" && q != 0 && q != root) q = parent[q]; if (q == root) print p } }')
  for p in $pids; do
    awk -v field="$2" 'index($1, field) == 1 && (field != "Private" || $1 ~ /^Private_(Clean|Dirty):$/) \
      && (field != "Pss" || $1 == "Pss:") {print $2}' "/proc/$p/smaps_rollup" 2>/dev/null || true
  done | awk '{s += $1} END {print s + 0}'
}

# Starts the demo site on a free port, its output in file `$1`, its start page reporting each first paint
# there as "painted <ms since the epoch>"; sets site and site_pid. The caller's exit trap stops it.
start_demo_site() {
  local port=$((20000 + RANDOM % 20000))
  ORVANE_DEMO_REPORT_PAINT=1 build/demo_site "$port" tools/demo >"$1" 2>&1 &
  site_pid=$!
  site=http://127.0.0.1:$port
  for _ in $(seq 1 100); do
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && return 0
    kill -0 "$site_pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "the demo site did not start" >&2
  return 1
}

# Paints reported so far in the demo site's output `$1`.
paints_seen() { grep -c '^painted ' "$1" || true; }

# The time in ms since the epoch of the paint after the first `$2` ones in the demo site's output `$1`,
# once it comes (at most 30 s, and only while process `$3` runs); nothing if it never does.
next_paint() {
  for _ in $(seq 1 600); do
    local at
    at=$(grep '^painted ' "$1" | sed -n "$(($2 + 1))p" | cut -d' ' -f2)
    [ -z "$at" ] || { echo "$at"; return 0; }
    kill -0 "$3" 2>/dev/null || return 0
    sleep 0.05
  done
}

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# Clicks the tray icon of Orvane process `pid` (its window named "Orvane"), as a user would; without a
# window manager a maximised window covers the tray, so the tray comes forward first.
click_tray_icon() {
  local icon="" w X Y WIDTH HEIGHT SCREEN WINDOW
  for w in $(xdotool search --pid "$1"); do
    [ "$(xdotool getwindowname "$w" 2>/dev/null)" != Orvane ] || icon=$w
  done
  [ -n "$icon" ] || { echo "no tray icon" >&2; return 1; }
  for w in $(xdotool search --class trayer); do xdotool windowraise "$w"; done
  eval "$(xdotool getwindowgeometry --shell "$icon")"
  # no --sync: it waits for the pointer to move, which it does not when it is there already
  xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 1
}

# Waits until process `pid` shows a window whose name matches `title`.
wait_window() {
  for _ in $(seq 1 300); do
    xdotool search --all --onlyvisible --pid "$1" --name "$2" >/dev/null 2>&1 && return 0
    kill -0 "$1" 2>/dev/null || break
    sleep 0.1
  done
  echo "no window for $2" >&2
  return 1
}
