#!/bin/sh
# Shows each page in each web view, one process a run (page_show), and prints what it measured:
# the time to show or fail, the longest gap of the window, the peak memory of the program and of
# the engine's processes, and in the quit modes the time a quit takes while the page loads. A run
# still going after LIMIT seconds (default 60) is ended, with the engine's processes it started,
# and reported as not finished.
# Usage: bench/page_show.sh BUILD [PAGE[:VIEW]...]
#   without pages: every page in the help, icon and screenshot views (narrow: screenshot only)
# MODES: the modes run for each (default "show ctrlq"); QUIT_AT: when the quit is sent (ms after
# the request, default 300); RUNS: runs of each (default 1); LOG: a folder for each run's stderr.
set -u
BUILD=${1:?usage: page_show.sh BUILD [PAGE[:VIEW]...]}
shift
LIMIT=${LIMIT:-60}
MODES=${MODES:-show ctrlq}
RUNS=${RUNS:-1}
ALL="rowspan bmp png12 tall32 title divs selectors colspan bigpng photos word96 marks wbr picture plain"
if [ $# -eq 0 ]; then
    for p in $ALL; do
        set -- "$@" "$p:help" "$p:icon" "$p:screenshot"
    done
    set -- "$@" narrow:screenshot
fi

# every process below $1, deepest last
tree() {
    for t in /proc/"$1"/task/*/children; do
        for c in $(cat "$t" 2>/dev/null); do
            echo "$c"
            tree "$c"
        done
    done
}

for p in "$@"; do
    name=${p%%:*}
    views=help
    [ "$name" != "$p" ] && views=${p#*:}
    for view in $views; do
        for mode in $MODES; do
            i=0
            while [ $i -lt "$RUNS" ]; do
                i=$((i + 1))
                err=/dev/null
                [ -n "${LOG:-}" ] && mkdir -p "$LOG" && err="$LOG/$name-$view-$mode-$i.err"
                QT_QPA_PLATFORM=offscreen "$BUILD/bench/page_show" "$name" "$view" "$mode" 2>"$err" &
                pid=$!
                waited=0
                while kill -0 "$pid" 2>/dev/null && [ "$waited" -lt $((LIMIT * 10)) ]; do
                    sleep 0.1
                    waited=$((waited + 1))
                done
                if kill -0 "$pid" 2>/dev/null; then
                    children=$(tree "$pid")
                    kill -KILL "$pid" $children 2>/dev/null
                    wait "$pid" 2>/dev/null
                    echo "$name $view $mode: not finished after ${LIMIT} s"
                else
                    wait "$pid"
                    rc=$?
                    [ $rc -ne 0 ] && echo "$name $view $mode: ended with status $rc"
                fi
            done
        done
    done
done
