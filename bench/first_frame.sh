#!/bin/sh
# The main window's first frames with the drawing before the map on and off, taking turns in one
# run: for each catalogue, RUNS starts of each (the order turns from one round to the next), each
# with a fresh home, French chosen so no assistant opens. Prints, per catalogue, the medians of
# start -> map and start -> first content for both, their ratios (on / off), and the black frames
# read after the map (the most in one start, and the sum).
# usage: first_frame.sh BUILD_DIR [CATALOGUE...]   ("-" is the bundled catalogue, the default)
# BASE=OTHER_BUILD_DIR: the program of another build (built with the same switch) takes the same
#   turns, printed as "base".
# SESSION=1: every start on one X server whose screen was painted black once, as on a desktop
#   that has been in use; by default each start gets a fresh server (xvfb-run), which faults its
#   screen's pages in while the program draws.
# DISPLAY_FROM: the first display number tried (99 by default).
set -e
BUILD=$(cd "$1" && pwd)
shift
[ $# -gt 0 ] || set -- -
RUNS=${RUNS:-11}
WORK=$(mktemp -d)
XPID=
cleanup() {
  [ -n "$XPID" ] && kill "$XPID" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT
PROGRAMS=now
mkdir -p "$WORK/now"
cp -r "$BUILD/Lunavelt.app" "$WORK/now/"
if [ -n "$BASE" ]; then
  PROGRAMS="now base"
  mkdir -p "$WORK/base"
  cp -r "$(cd "$BASE" && pwd)/Lunavelt.app" "$WORK/base/"
fi
cp "$WORK/now/Lunavelt.app/Contents/Resources/Base/Freeware.xml" "$WORK/bundled.xml"
# the start-up check asks a closed loopback port (discard), never the maker's host
WEB_SERVER=http://127.0.0.1:9
median() { sort -n | awk '{a[NR]=$0} END {print a[int((NR+1)/2)]}'; }

if [ -n "$SESSION" ]; then
  # Xvfb picks a free display and names it once it listens
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$WORK/display" >/dev/null 2>&1 &
  XPID=$!
  while ! grep -q '[0-9]' "$WORK/display" 2>/dev/null; do
    kill -0 $XPID 2>/dev/null || { echo "Xvfb did not start" >&2; exit 1; }
    sleep 0.05
  done
  DISPLAYNUM=:$(head -n 1 "$WORK/display")
  convert -size 1280x1024 xc:black "$WORK/screen.png"
  DISPLAY=$DISPLAYNUM display -window root "$WORK/screen.png" || true
fi

# one start of the program "$1" with the drawing "$2" (on or off): "map content black"
start() {
  H="$WORK/home"
  rm -rf "$H"
  mkdir -p "$H/.config"
  chmod 700 "$H"
  printf '\006update\006French\000' >"$H/.config/com.tallowmarch.checkpref.plist"
  unset DBUS_SESSION_BUS_ADDRESS
  if [ -n "$SESSION" ]; then
    DISPLAY=$DISPLAYNUM LUNAVELT_FIRST_FRAME=$2 HOME="$H" XDG_CONFIG_HOME="$H/.config" \
      XDG_DATA_HOME="$H/.local/share" XDG_CACHE_HOME="$H/.cache" XDG_RUNTIME_DIR="$H" \
      LUNAVELT_WEB_SERVER=$WEB_SERVER "$BUILD/bench/first_frame" "$WORK/$1/Lunavelt.app/Contents/MacOS/Lunavelt"
  else
    LUNAVELT_FIRST_FRAME=$2 HOME="$H" XDG_CONFIG_HOME="$H/.config" XDG_DATA_HOME="$H/.local/share" \
      XDG_CACHE_HOME="$H/.cache" XDG_RUNTIME_DIR="$H" LUNAVELT_WEB_SERVER=$WEB_SERVER \
      xvfb-run -a -n "${DISPLAY_FROM:-99}" -s "-screen 0 1280x1024x24" \
      "$BUILD/bench/first_frame" "$WORK/$1/Lunavelt.app/Contents/MacOS/Lunavelt"
  fi
}

printf '%-17s %-4s %4s | %-22s %5s | %-22s %5s | %s\n' catalogue "" runs "start->map on / off" ratio \
  "start->content on/off" ratio "black on / off (most, sum)"
for catalogue in "$@"; do
  if [ "$catalogue" = - ]; then
    name=bundled
    source="$WORK/bundled.xml"
  else
    name=$(basename "$catalogue" .xml)
    source=$catalogue
  fi
  for p in $PROGRAMS; do
    cp "$source" "$WORK/$p/Lunavelt.app/Contents/Resources/Base/Freeware.xml"
  done
  : >"$WORK/times"
  i=0
  while [ $i -lt "$RUNS" ]; do
    cases=""
    for p in $PROGRAMS; do cases="$cases $p:on $p:off"; done
    # each round starts one case further on, so no case always goes first
    set -f
    n=$(echo $cases | wc -w)
    k=$((i % n))
    order=$(echo $cases | awk -v k="$k" '{for (j = 0; j < NF; j++) printf "%s ", $((j + k) % NF + 1)}')
    set +f
    for c in $order; do
      echo "${c%:*} ${c#*:} $(start "${c%:*}" "${c#*:}")" >>"$WORK/times"
    done
    i=$((i + 1))
  done
  col() { awk -v p="$1" -v h="$2" -v c="$3" '$1 == p && $2 == h && NF == 5 {print $c}' "$WORK/times" | median; }
  black() {
    awk -v p="$1" -v h="$2" '$1 == p && $2 == h && NF == 5 {s += $5; if ($5 > m) m = $5} END {printf "%d, %d", m, s}' \
      "$WORK/times"
  }
  for p in $PROGRAMS; do
    failed=$(awk -v p="$p" '$1 == p && NF != 5' "$WORK/times" | wc -l)
    mon=$(col "$p" on 3); moff=$(col "$p" off 3); con=$(col "$p" on 4); coff=$(col "$p" off 4)
    printf '%-17s %-4s %4s | %8s / %8s ms %5.2f | %8s / %8s ms %5.2f | (%s) / (%s)%s\n' "$name" "$p" "$RUNS" \
      "$mon" "$moff" "$(echo "$mon $moff" | awk '{print $1 / $2}')" "$con" "$coff" \
      "$(echo "$con $coff" | awk '{print $1 / $2}')" "$(black "$p" on)" "$(black "$p" off)" \
      "$([ "$failed" -gt 0 ] && echo " ($failed starts failed)")"
  done
done
