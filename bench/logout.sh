#!/bin/sh
# The program ended by signals as a logout or a terminal ends it: SIGTERM and SIGHUP sent at
# once (in both orders) and SIGINT twice, RUNS times each, under Xvfb once the main window is
# mapped. For each, how many runs ended with status 0, with the favourites saved (the program
# writes them at quit) and nothing left behind (no socket, no temporary file).
# usage: logout.sh BUILD_DIR
set -u
BUILD=$(cd "$1" && pwd)
RUNS=${RUNS:-10}
WORK=$(mktemp -d)
XVFB=""
trap '[ -n "$XVFB" ] && kill $XVFB 2>/dev/null; rm -rf "$WORK"' EXIT
cp -r "$BUILD/Lunavelt.app" "$WORK/"
PROGRAM="$WORK/Lunavelt.app/Contents/MacOS/Lunavelt"

: > "$WORK/display"
Xvfb -displayfd 3 -noreset -screen 0 1280x900x24 -nolisten tcp 3>"$WORK/display" >"$WORK/xvfb.log" 2>&1 &
XVFB=$!
for _ in $(seq 100); do grep -q '[0-9]' "$WORK/display" && break; sleep 0.1; done
DISPLAY=":$(head -n 1 "$WORK/display")"
export DISPLAY

# one run: the signals "$@" sent one right after the other; prints "status saved clean"
run() {
  H="$WORK/home"
  rm -rf "$H"
  mkdir -p "$H/.config" "$H/run"
  chmod 700 "$H/run"
  printf '\010noupdate\006French\000' >"$H/.config/com.tallowmarch.checkpref.plist"
  # a program started in the background of a script would ignore SIGINT: started as from a terminal
  env --default-signal=INT,HUP,TERM -u QT_QPA_PLATFORM -u DBUS_SESSION_BUS_ADDRESS HOME="$H" XDG_CONFIG_HOME="$H/.config" \
    XDG_DATA_HOME="$H/.local/share" XDG_CACHE_HOME="$H/.cache" XDG_RUNTIME_DIR="$H/run" \
    LUNAVELT_WEB_SERVER=http://127.0.0.1:9 "$PROGRAM" >"$WORK/out.log" 2>&1 &
  P=$!
  for _ in $(seq 300); do
    xdotool search --onlyvisible --pid $P >/dev/null 2>&1 && break
    sleep 0.1
  done
  for s in "$@"; do kill -"$s" $P; done
  wait $P
  STATUS=$?
  SAVED=no
  [ -f "$H/.config/TallowmarchLunaveltFavoris" ] && SAVED=yes
  CLEAN=yes
  [ -n "$(find "$H/run" -mindepth 1 2>/dev/null)" ] && CLEAN=no
  [ -n "$(find "$H" -name '*.tmp' 2>/dev/null)" ] && CLEAN=no
  echo "$STATUS $SAVED $CLEAN"
}

for pair in "TERM HUP" "HUP TERM" "INT INT"; do
  # shellcheck disable=SC2086
  RESULTS=$(for _ in $(seq "$RUNS"); do run $pair; done)
  ZERO=$(echo "$RESULTS" | awk '$1 == 0' | wc -l)
  SAVED=$(echo "$RESULTS" | awk '$2 == "yes"' | wc -l)
  CLEAN=$(echo "$RESULTS" | awk '$3 == "yes"' | wc -l)
  STATUSES=$(echo "$RESULTS" | awk '{print $1}' | sort | uniq -c | awk '{printf "%s×%s ", $1, $2}')
  echo "SIG$(echo "$pair" | sed 's/ /+SIG/'): status 0 in $ZERO/$RUNS, saved $SAVED/$RUNS, clean $CLEAN/$RUNS (statuses: $STATUSES)"
done
