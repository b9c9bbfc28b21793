#!/usr/bin/env bash
# Runs a test program on an X display of its own whose work area leaves a 60-pixel panel on the left
# and a 40-pixel one at the bottom, as a desktop with panels reports it. Usage: with_panels.sh <program>
set -euo pipefail
source "$(dirname "$0")/../../scripts/lib/display.sh"
use_private_runtime_dir
start_private_display
xprop -root -f _NET_WORKAREA 32c -set _NET_WORKAREA "60, 0, 1306, 728"
"$@"
