#!/bin/sh
# Start to main window mapped, under Xvfb, for a bare Qt window and for the program, taking turns,
# each started RUNS times with a fresh home; prints the median milliseconds and the program's peak
# resident memory (KiB) when its window maps.
# usage: startup.sh BUILD_DIR [CATALOGUE]   (CATALOGUE replaces the bundled one in a copy)
# Two ways to start them, the same for both programs:
# - by default every start gets a fresh X server (xvfb-run) and no session bus;
# - SESSION=1: all starts share one X server that has run for a while (its screen painted once,
#   no reset between clients) and a D-Bus session bus, as on a desktop.
set -e
BUILD=$(cd "$1" && pwd)
CATALOGUE=$2
RUNS=${RUNS:-11}
WORK=$(mktemp -d)
XPID=
BUSPID=
cleanup() {
  [ -n "$XPID" ] && kill "$XPID" 2>/dev/null
  [ -n "$BUSPID" ] && kill "$BUSPID" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT
cp -r "$BUILD/Lunavelt.app" "$WORK/"
[ -n "$CATALOGUE" ] && cp "$CATALOGUE" "$WORK/Lunavelt.app/Contents/Resources/Base/Freeware.xml"
# the start-up check asks a closed loopback port (discard), never the maker's host
WEB_SERVER=http://127.0.0.1:9
median() { sort -n | awk '{a[NR]=$0} END {print a[int((NR+1)/2)]}'; }

if [ -n "$SESSION" ]; then
  DISPLAYNUM=:$((90 + $$ % 100))
  Xvfb "$DISPLAYNUM" -screen 0 1280x1024x24 -nolisten tcp -noreset >/dev/null 2>&1 &
  XPID=$!
  sleep 0.5
  convert -size 1280x1024 xc:gray50 "$WORK/screen.png"
  # the screen's pages are written once, as on a desktop that has been in use
  DISPLAY=$DISPLAYNUM display -window root "$WORK/screen.png" || true
  dbus-daemon --session --fork --print-address=1 --print-pid=1 >"$WORK/bus"
  export DBUS_SESSION_BUS_ADDRESS
  DBUS_SESSION_BUS_ADDRESS=$(sed -n 1p "$WORK/bus")
  BUSPID=$(sed -n 2p "$WORK/bus")
else
  unset DBUS_SESSION_BUS_ADDRESS
fi

start() {
  H="$WORK/home"
  rm -rf "$H"
  mkdir -p "$H/.config"
  chmod 700 "$H"
  # French chosen, so no welcome assistant opens
  printf '\006update\006French\000' >"$H/.config/com.tallowmarch.checkpref.plist"
  if [ -n "$SESSION" ]; then
    DISPLAY=$DISPLAYNUM HOME="$H" XDG_CONFIG_HOME="$H/.config" XDG_DATA_HOME="$H/.local/share" \
      XDG_CACHE_HOME="$H/.cache" XDG_RUNTIME_DIR="$H" LUNAVELT_WEB_SERVER=$WEB_SERVER \
      "$BUILD/bench/startup_probe" - "$@"
  else
    HOME="$H" XDG_CONFIG_HOME="$H/.config" XDG_DATA_HOME="$H/.local/share" XDG_CACHE_HOME="$H/.cache" \
      XDG_RUNTIME_DIR="$H" LUNAVELT_WEB_SERVER=$WEB_SERVER \
      xvfb-run -a -s "-screen 0 1280x1024x24" "$BUILD/bench/startup_probe" - "$@"
  fi
}
i=0
while [ $i -lt "$RUNS" ]; do
  echo "bare $(start "$BUILD/bench/bare_window")" >>"$WORK/times"
  echo "lunavelt $(start "$WORK/Lunavelt.app/Contents/MacOS/Lunavelt")" >>"$WORK/times"
  i=$((i + 1))
done
echo "bare_window ms,peak_kib: $(awk '$1 == "bare" {print $2, $3}' "$WORK/times" | median)"
echo "lunavelt    ms,peak_kib: $(awk '$1 == "lunavelt" {print $2, $3}' "$WORK/times" | median)"
