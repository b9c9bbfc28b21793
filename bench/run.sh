#!/usr/bin/env bash
# Every figure of Orvane beside its floor, measured in the same run: alternating runs, medians.
# Usage: bench/run.sh  (after a build in build/ with the benchmarks on). REPETITIONS, STARTUP_RUNS,
# MEMORY_RUNS and TRAY_SECONDS shorten or lengthen it; ORVANE_BIN measures another build of Orvane.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh

printf 'load average before: %s\n' "$(cut -d' ' -f1-3 /proc/loadavg)"
# Google Benchmark interleaves the repetitions of the directory benchmarks at random.
directory=$(mktemp) memory_runs=$(mktemp)
trap 'rm -f "$directory" "$memory_runs"; declare -F cleanup_private_session >/dev/null && cleanup_private_session' EXIT
build/bench/bench_directory --benchmark_repetitions="${REPETITIONS:-5}" --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true --benchmark_color=false --benchmark_filter=-BM_ModelMemoryPerRow >"$directory" 2>/dev/null
# Memory a process at a time: memory an earlier benchmark, or an earlier repetition, freed blurs it.
for _ in $(seq "${REPETITIONS:-5}"); do
  build/bench/bench_directory --benchmark_color=false --benchmark_filter=BM_ModelMemoryPerRow 2>/dev/null \
    | awk '/^BM_ModelMemoryPerRow/' >>"$memory_runs"
done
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
# each load times its own floor, a plain read of the same rows, in each of its iterations
figure_row 'directory load, shown, 20k rows, ms (floor: raw read)' "$(median_counter BM_LoadDirectory/240/80/ load_ms)" \
  "$(median_counter BM_LoadDirectory/240/80/ floor_ms)"
# a stall is the longest time the window's event loop went from one poll for input to the next;
# "cpu" the window thread's own CPU time within it
stall_row() { printf '%-52s %10s %10s\n' "$1" "$(median_counter "$2" stall_ms)" "cpu $(median_counter "$2" stall_cpu_ms)"; }
stall_row 'longest event-loop stall during the load, ms' BM_LoadDirectory/240/80/
for size in 200:20k 1000:100k 2000:200k; do
  name=BM_LoadDirectory/99/${size%%:*}/
  figure_row "generated directory, ${size##*:} rows, ms (floor: raw read)" "$(median_counter "$name" load_ms)" \
    "$(median_counter "$name" floor_ms)"
  stall_row "  longest stall, ms" "$name"
done
# expanding everything at 200k rows against the same at 20k: linear growth is a ratio of about 10
figure_row 'expand all at 200k rows, ms (floor: at 20k rows)' "$(median_ms BM_ExpandAll/2000/)" "$(median_ms BM_ExpandAll/200/)"
stall_row '  longest stall at 200k rows, ms' BM_ExpandAll/2000/
# Counter `key` of the memory runs, their median.
memory_counter() { grep -o " $1=[^ ]*" "$memory_runs" | cut -d= -f2 | median; }
printf '%-52s %10s\n' 'model memory (PSS) per row beside its strings, bytes' "$(memory_counter beside_strings)"
printf '%-52s %10s\n' '  the same from the heap, bytes' "$(memory_counter heap_beside_strings)"
printf '%-52s %10s\n' '  its strings (UTF-8), bytes a row' "$(memory_counter strings_per_row)"
# "counts as before": the pages state what the file holds; "every count new": each refresh writes every row
for pages in 25:500 250:5000; do
  figure_row "refresh of ${pages##*:} pages, counts as before, ms (floor: libcurl multi, 4/host)" \
    "$(median_ms "BM_FullRefresh/${pages%%:*}/0/")" "$(median_ms "BM_CurlMulti/${pages%%:*}/")"
  figure_row "  every count new, ms" "$(median_ms "BM_FullRefresh/${pages%%:*}/1/")" "$(median_ms "BM_CurlMulti/${pages%%:*}/")"
done
# the CPU time of every thread, the loopback server's included: on two cores it bounds the time above
figure_row '  its CPU time, all threads, ms' "$(median_counter BM_FullRefresh/250/1/ cpu_ms)" \
  "$(median_counter BM_CurlMulti/250/ cpu_ms)"
BENCH_NO_HEADER=1 bench/startup.sh "${STARTUP_RUNS:-7}"
BENCH_NO_HEADER=1 bench/idle_memory.sh "${MEMORY_RUNS:-3}"
printf 'load average after: %s\n' "$(cut -d' ' -f1-3 /proc/loadavg)"
echo
build/bench/bench_options
bench/memory.sh
