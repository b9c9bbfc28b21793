#!/usr/bin/env bash
# Runs every benchmark (after a build in build/), on a private display when there is none.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/display.sh
ensure_display
build/bench/bench_options
build/bench/bench_directory 2>/dev/null
bench/startup.sh "${STARTUP_RUNS:-7}"
bench/memory.sh
