#!/bin/sh
# Sends the record sheet mail with a file of each size attached (mail_attachment) and prints
# the longest time the window did not answer from "Envoyer" to a second after the outcome; a
# run still going after LIMIT seconds (default 300) is ended and reported as not finished.
# Usage: bench/mail_attachment.sh BUILD [MIB...]
set -u
BUILD=${1:?usage: mail_attachment.sh BUILD [MIB...]}
shift
LIMIT=${LIMIT:-300}
RUNS=${RUNS:-3}
SIZES=${*:-"1 16 17 64"}
for run in $(seq "$RUNS"); do
    for n in $SIZES; do
        if ! QT_QPA_PLATFORM=offscreen timeout "$LIMIT" "$BUILD/bench/mail_attachment" "$n" 2>/dev/null; then
            echo "$n MiB: not finished after ${LIMIT} s"
        fi
    done
done
