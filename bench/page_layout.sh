#!/bin/sh
# Fetches each long page into a viewer (page_layout) and prints how long it took to show and
# the longest time the window did not answer; a run still going after LIMIT seconds (default
# 60) is ended and reported as not finished.
# Usage: bench/page_layout.sh BUILD [PAGE...]
set -u
BUILD=${1:?usage: page_layout.sh BUILD [PAGE...]}
shift
LIMIT=${LIMIT:-60}
PAGES=${*:-"words pwords pre96 pre br96 img bigwords:icon picwords"}
for p in $PAGES; do
    name=${p%%:*}
    view=
    [ "$name" != "$p" ] && view=${p#*:}
    if ! QT_QPA_PLATFORM=offscreen timeout "$LIMIT" "$BUILD/bench/page_layout" "$name" $view 2>/dev/null; then
        echo "$name ${view:-help}: not finished after ${LIMIT} s"
    fi
done
