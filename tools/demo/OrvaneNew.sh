#!/bin/sh
# The demo site's "new edition": it only says that it ran.
msg="Orvane demo package started at $(date)"
echo "$msg" >> "$(dirname "$0")/OrvaneNew.log"
echo "$msg"
