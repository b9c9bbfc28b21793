#!/bin/sh
# The demo site's "new edition": it only says that it ran. It is started from the data folder, through
# the file OrvaneUpdate checked, so "$0" names no folder of ours.
msg="Orvane demo package started at $(date)"
echo "$msg" >> "$PWD/OrvaneNew.log"
echo "$msg"
