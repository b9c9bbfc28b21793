#!/bin/sh
# The demo site's "new edition": it says that it ran, then starts Orvane again, as an installer does once
# it has put the new programs in place. OrvaneUpdate starts it from the very file it checked, in the data
# folder, so "$0" names no folder of ours; the demo folder is both the data and the program folder.
dir=$PWD
msg="Orvane demo package started at $(date)"
echo "$msg" >> "$dir/OrvaneNew.log"
echo "$msg"
if [ -x "$dir/Orvane" ]; then
  "$dir/Orvane" >/dev/null 2>&1 &
fi
