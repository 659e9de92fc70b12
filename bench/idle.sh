#!/bin/sh
# Wake-ups of an idle program: a bare Qt window and the program, each started on its own Xvfb
# (with openbox when WM=1), left SETTLE seconds to finish starting, then watched for SPAN seconds.
# A wake-up is a voluntary context switch of any of the process's threads (/proc/PID/task/*/status):
# a thread that sleeps in poll and is woken by a timer or an event switches once each time.
# With STRACE=1 the program's poll calls over the span are counted too (strace -f -c).
# usage: idle.sh BUILD_DIR [PROGRAM]   (PROGRAM: another build's Lunavelt, to compare)
set -e
BUILD=$(cd "$1" && pwd)
PROGRAM=${2:-$BUILD/Lunavelt.app/Contents/MacOS/Lunavelt}
SETTLE=${SETTLE:-5}
SPAN=${SPAN:-20}
WORK=$(mktemp -d)
XPID=
APID=
WMPID=
cleanup() {
  [ -n "$APID" ] && kill "$APID" 2>/dev/null
  [ -n "$WMPID" ] && kill "$WMPID" 2>/dev/null
  [ -n "$XPID" ] && kill "$XPID" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

# sum of the voluntary context switches of every thread of process $1
switches() {
  cat /proc/"$1"/task/*/status 2>/dev/null | awk '/^voluntary_ctxt_switches/ {n += $2} END {print n + 0}'
}

measure() {
  name=$1
  shift
  : >"$WORK/display"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$WORK/display" >/dev/null 2>&1 &
  XPID=$!
  while ! grep -q '[0-9]' "$WORK/display"; do sleep 0.1; done
  DISPLAY=:$(head -n 1 "$WORK/display")
  export DISPLAY
  if [ -n "$WM" ]; then
    openbox >/dev/null 2>&1 &
    WMPID=$!
  fi
  H="$WORK/home"
  rm -rf "$H"
  mkdir -p "$H/.config"
  chmod 700 "$H"
  # French chosen and no catalogue check, so no assistant opens and nothing is fetched
  printf '\010noupdate\006French\000' >"$H/.config/com.tallowmarch.checkpref.plist"
  HOME="$H" XDG_CONFIG_HOME="$H/.config" XDG_DATA_HOME="$H/.local/share" XDG_CACHE_HOME="$H/.cache" \
    XDG_RUNTIME_DIR="$H" LUNAVELT_WEB_SERVER=http://127.0.0.1:9 dbus-run-session -- \
    sh -c 'echo $$ >"$0"; exec "$@"' "$WORK/pid" "$@" >"$WORK/out.log" 2>&1 &
  sleep "$SETTLE"
  APP=$(cat "$WORK/pid")
  APID=$APP
  if [ -n "$STRACE" ]; then
    timeout -s INT "$SPAN" strace -f -c -e trace=poll,ppoll -p "$APP" -o "$WORK/strace" >/dev/null 2>&1 || true
    polls=$(awk '$NF == "poll" || $NF == "ppoll" {n += $4} END {print n + 0}' "$WORK/strace")
  else
    before=$(switches "$APP")
    sleep "$SPAN"
    after=$(switches "$APP")
    polls=-
  fi
  if [ -z "$STRACE" ]; then
    echo "$name: $((after - before)) wake-ups in ${SPAN} s ($(ls /proc/"$APP"/task | wc -l) threads)"
  else
    echo "$name: $polls poll calls in ${SPAN} s"
  fi
  kill "$APP" 2>/dev/null || true
  sleep 0.5
  [ -n "$WMPID" ] && kill "$WMPID" 2>/dev/null
  kill "$XPID" 2>/dev/null || true
  wait 2>/dev/null || true
  XPID=
  APID=
  WMPID=
}

measure bare_window "$BUILD/bench/bare_window"
measure lunavelt "$PROGRAM"
