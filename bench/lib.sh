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
