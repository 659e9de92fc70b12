#!/bin/sh
# The main window's first frames with the drawing before the map on and off, taking turns in one
# run: for each catalogue, RUNS starts of each (which goes first alternates), each on a fresh X
# server (xvfb-run) with a fresh home, French chosen so no assistant opens. Prints, per catalogue,
# the medians of start -> map and start -> first content for both, their ratios (on / off), and
# the black frames read after the map (the most in one start, and the sum).
# usage: first_frame.sh BUILD_DIR [CATALOGUE...]   ("-" is the bundled catalogue, the default)
# DISPLAY_FROM: the first display number xvfb-run tries (99 by default).
set -e
BUILD=$(cd "$1" && pwd)
shift
[ $# -gt 0 ] || set -- -
RUNS=${RUNS:-11}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cp -r "$BUILD/Lunavelt.app" "$WORK/"
BUNDLED="$WORK/Lunavelt.app/Contents/Resources/Base/Freeware.xml"
cp "$BUNDLED" "$WORK/bundled.xml"
median() { sort -n | awk '{a[NR]=$0} END {print a[int((NR+1)/2)]}'; }

# one start with the drawing "$1" (on or off): "map content black"
start() {
  H="$WORK/home"
  rm -rf "$H"
  mkdir -p "$H/.config"
  chmod 700 "$H"
  printf '\006update\006French\000' >"$H/.config/com.tallowmarch.checkpref.plist"
  unset DBUS_SESSION_BUS_ADDRESS
  LUNAVELT_FIRST_FRAME=$1 HOME="$H" XDG_CONFIG_HOME="$H/.config" XDG_DATA_HOME="$H/.local/share" \
    XDG_RUNTIME_DIR="$H" xvfb-run -a -n "${DISPLAY_FROM:-99}" -s "-screen 0 1280x1024x24" \
    "$BUILD/bench/first_frame" "$WORK/Lunavelt.app/Contents/MacOS/Lunavelt"
}

printf '%-17s %5s | %-21s %5s | %-21s %5s | %-9s\n' catalogue runs "start->map on / off" ratio \
  "start->content on/off" ratio "black on/off (most, sum)"
for catalogue in "$@"; do
  if [ "$catalogue" = - ]; then
    name=bundled
    cp "$WORK/bundled.xml" "$BUNDLED"
  else
    name=$(basename "$catalogue" .xml)
    cp "$catalogue" "$BUNDLED"
  fi
  : >"$WORK/times"
  i=0
  while [ $i -lt "$RUNS" ]; do
    if [ $((i % 2)) -eq 0 ]; then order="on off"; else order="off on"; fi
    for how in $order; do
      echo "$how $(start "$how")" >>"$WORK/times"
    done
    i=$((i + 1))
  done
  col() { awk -v h="$1" -v c="$2" '$1 == h && NF == 4 {print $c}' "$WORK/times" | median; }
  black() { awk -v h="$1" '$1 == h && NF == 4 {s += $4; if ($4 > m) m = $4} END {printf "%d, %d", m, s}' "$WORK/times"; }
  failed=$(awk 'NF != 4' "$WORK/times" | wc -l)
  mon=$(col on 2); moff=$(col off 2); con=$(col on 3); coff=$(col off 3)
  printf '%-17s %5s | %8s / %8s ms %5.2f | %8s / %8s ms %5.2f | (%s) / (%s)%s\n' "$name" "$RUNS" \
    "$mon" "$moff" "$(echo "$mon $moff" | awk '{print $1 / $2}')" "$con" "$coff" \
    "$(echo "$con $coff" | awk '{print $1 / $2}')" "$(black on)" "$(black off)" \
    "$([ "$failed" -gt 0 ] && echo " ($failed starts failed)")"
done
