#!/bin/sh
# The demo site's "new edition": it says that it ran, then starts Orvane again from its folder, as an
# installer does once it has put the new programs in place.
dir=$(dirname "$0")
msg="Orvane demo package started at $(date)"
echo "$msg" >> "$dir/OrvaneNew.log"
echo "$msg"
if [ -x "$dir/Orvane" ]; then
  "$dir/Orvane" >/dev/null 2>&1 &
fi
