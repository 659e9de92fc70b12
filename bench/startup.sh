#!/bin/sh
# Start to main window mapped, under Xvfb, for a bare Qt window and for the program, each run
# RUNS times on a fresh display and a fresh home; prints the median milliseconds and the
# program's peak resident memory (KiB) when its window maps.
# usage: startup.sh BUILD_DIR [CATALOGUE]   (CATALOGUE replaces the bundled one in a copy)
set -e
BUILD=$(cd "$1" && pwd)
CATALOGUE=$2
RUNS=${RUNS:-11}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cp -r "$BUILD/Lunavelt.app" "$WORK/"
[ -n "$CATALOGUE" ] && cp "$CATALOGUE" "$WORK/Lunavelt.app/Contents/Resources/Base/Freeware.xml"
median() { sort -n | awk '{a[NR]=$0} END {print a[int((NR+1)/2)]}'; }
measure() {
  i=0
  while [ $i -lt "$RUNS" ]; do
    H="$WORK/home$i"
    mkdir -p "$H/.config"
    # French chosen, so no welcome assistant opens
    printf '\006update\006French\000' > "$H/.config/com.tallowmarch.checkpref.plist"
    HOME="$H" XDG_CONFIG_HOME="$H/.config" XDG_DATA_HOME="$H/.local/share" \
      xvfb-run -a -s "-screen 0 1280x1024x24" "$BUILD/bench/startup_probe" - "$@"
    rm -rf "$H"
    i=$((i + 1))
  done | median
}
echo "bare_window ms,peak_kib: $(measure "$BUILD/bench/bare_window")"
echo "lunavelt    ms,peak_kib: $(measure "$WORK/Lunavelt.app/Contents/MacOS/Lunavelt")"
