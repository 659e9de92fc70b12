#!/bin/sh
# The start with an odd file where it reads one: for the burn record, the settings, the
# favourites and the user's catalogue, each replaced in turn by a FIFO, a link to /dev/zero, a
# folder and a 1 GiB sparse file (and left as a plain file, "none"), the median milliseconds
# from start to the first window mapped under Xvfb: the main window, or the welcome assistant
# when the settings cannot be read. A start that shows nothing within LIMIT seconds is "hung".
# usage: start_files.sh BUILD_DIR   (a build with -DLUNAVELT_BENCH=ON, for startup_probe)
set -e
BUILD=$(cd "$1" && pwd)
RUNS=${RUNS:-5}
LIMIT=${LIMIT:-20}
WORK=$(mktemp -d)
trap 'chmod -R u+rwx "$WORK"; rm -rf "$WORK"' EXIT
cp -r "$BUILD/Lunavelt.app" "$WORK/"
median() { sort -n | awk '{a[NR]=$0} END {print a[int((NR+1)/2)]}'; }

start() { # place kind
  H="$WORK/home"
  rm -rf "$H"
  mkdir -p "$H/.config" "$H/.local/share/Lunavelt" "$H/run"
  chmod 700 "$H" "$H/run"
  printf '\010noupdate\006French\000' >"$H/.config/com.tallowmarch.checkpref.plist"
  printf 'Alpha\nBeta\n' >"$H/.config/TallowmarchLunaveltFavoris"
  case $1 in
  record) F="$H/.config/TallowmarchLunaveltGravures" ;;
  settings) F="$H/.config/com.tallowmarch.checkpref.plist" ;;
  favourites) F="$H/.config/TallowmarchLunaveltFavoris" ;;
  catalogue) F="$H/.local/share/Lunavelt/Freeware.xml" ;;
  esac
  case $2 in
  none) ;;
  fifo) rm -f "$F" && mkfifo "$F" ;;
  zero) rm -f "$F" && ln -s /dev/zero "$F" ;;
  folder) rm -f "$F" && mkdir "$F" ;;
  sparse) rm -f "$F" && truncate -s 1G "$F" ;;
  esac
  # without its settings the program opens the welcome assistant, 590 pixels wide
  NAME=-
  MIN=700
  if [ "$1" = settings ] && [ "$2" != none ]; then NAME=Lunavelt MIN=500; fi
  HOME="$H" XDG_CONFIG_HOME="$H/.config" XDG_DATA_HOME="$H/.local/share" XDG_CACHE_HOME="$H/.cache" \
    XDG_RUNTIME_DIR="$H/run" LUNAVELT_WEB_SERVER=http://127.0.0.1:9 PROBE_MIN_WIDTH=$MIN PROBE_LIMIT=$LIMIT \
    xvfb-run -a -s "-screen 0 1280x1024x24" "$BUILD/bench/startup_probe" "$NAME" \
    "$WORK/Lunavelt.app/Contents/MacOS/Lunavelt" | awk '{print $1}' || true
}

for place in record settings favourites catalogue; do
  for kind in none fifo zero folder sparse; do
    : >"$WORK/times"
    i=0
    while [ $i -lt "$RUNS" ]; do
      start $place $kind >>"$WORK/times"
      i=$((i + 1))
    done
    shown=$(grep -c . "$WORK/times" || true)
    if [ "$shown" -eq 0 ]; then
      echo "$place $kind: hung (nothing shown in ${LIMIT} s)"
    else
      echo "$place $kind: $(median <"$WORK/times") ms (shown in $shown of $RUNS)"
    fi
  done
done
