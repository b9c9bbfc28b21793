#!/usr/bin/env bash
# Every figure of Orvane beside its floor, measured in the same run: alternating runs, medians.
# Usage: bench/run.sh  (after a build in build/ with the benchmarks on). REPETITIONS, STARTUP_RUNS,
# MEMORY_RUNS and TRAY_SECONDS shorten or lengthen it; ORVANE_BIN measures another build of Orvane.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh

printf 'load average before: %s\n' "$(cut -d' ' -f1-3 /proc/loadavg)"
# Google Benchmark interleaves the repetitions of the four directory benchmarks at random.
directory=$(mktemp)
trap 'rm -f "$directory"; declare -F cleanup_private_session >/dev/null && cleanup_private_session' EXIT
build/bench/bench_directory --benchmark_repetitions="${REPETITIONS:-5}" --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true --benchmark_color=false >"$directory" 2>/dev/null
# Median time in ms of benchmark `name`.
median_ms() {
  awk -v name="$1" 'index($1, name) == 1 && $1 ~ /_median$/ {
    t = $2; if ($3 == "us") t /= 1000; else if ($3 == "ns") t /= 1e6; else if ($3 == "s") t *= 1000
    print t; exit }' "$directory"
}

# Counter `key` (fill_ms=...) of the median line of benchmark `name`.
median_counter() {
  awk -v name="$1" -v key="$2" 'index($1, name) == 1 && $1 ~ /_median$/ {
    for (i = 2; i <= NF; ++i) if (index($i, key "=") == 1) { print substr($i, length(key) + 2); exit } }' "$directory"
}

figure_header
# the fill times its own floor, a plain read of the same rows, in each of its iterations
figure_row 'directory fill, ms (floor: raw SQLite read)' "$(median_counter BM_FillDirLists fill_ms)" \
  "$(median_counter BM_FillDirLists floor_ms)"
printf '%-52s %10s\n' 'longest event-loop stall during the fill, ms' "$(median_counter BM_FillDirLists stall_ms)"
printf '%-52s %10s\n' 'then opening every category, ms' "$(median_ms BM_OpenAllCategories)"
figure_row 'refresh of 500 pages, ms (floor: sequential libcurl)' "$(median_ms BM_FullRefresh500Pages)" \
  "$(median_ms BM_SequentialCurl500Pages)"
BENCH_NO_HEADER=1 bench/startup.sh "${STARTUP_RUNS:-7}"
BENCH_NO_HEADER=1 bench/idle_memory.sh "${MEMORY_RUNS:-3}"
printf 'load average after: %s\n' "$(cut -d' ' -f1-3 /proc/loadavg)"
echo
build/bench/bench_options
bench/memory.sh
