#!/bin/sh
# Writes long texts into the problem report's description through the accessibility
# interface (text_area_write) and prints the longest time the window did not answer for the
# write and for one Undo; a run still going after LIMIT seconds (default 180) is ended and
# reported as not finished.
# Usage: bench/text_area_write.sh BUILD [CHARS...]
set -u
BUILD=${1:?usage: text_area_write.sh BUILD [CHARS...]}
shift
LIMIT=${LIMIT:-180}
SIZES=${*:-"65536 262144 1048576"}
for n in $SIZES; do
    for kind in set insert replace; do
        for shape in ${SHAPES:-lines oneline marks stacks}; do
            if ! QT_QPA_PLATFORM=offscreen timeout "$LIMIT" "$BUILD/bench/text_area_write" "$kind" "$n" "$shape" 2>/dev/null; then
                echo "$kind $n $shape: not finished after ${LIMIT} s"
            fi
        done
    done
done
