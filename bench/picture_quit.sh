#!/bin/sh
# Opens the help window of the real program under Xvfb on a "page" that is a progressive JPEG of
# 4096 x 4096 (at the pixel cap) holding SCANS scans of nothing, waits until the program has
# fetched it and WAIT seconds more, then ends the program by Ctrl+Q or SIGTERM and prints how
# long it took to end (at most LIMIT seconds, 120 by default) and how it ended.
# Usage: bench/picture_quit.sh PROGRAM JPEG_TOOL [CASE...]
#   PROGRAM: the bundle's program (BUILD/Lunavelt.app/Contents/MacOS/Lunavelt)
#   JPEG_TOOL: the build's bench/progressive_jpeg
#   CASE: ctrlq:SCANS or term:SCANS (default: ctrlq:12000 term:12000 ctrlq:47910 term:47910)
# Needs Xvfb, xdotool, python3-gi with AT-SPI (as the end-to-end tests).
set -u
BIN=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
TOOL=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
shift 2
[ $# -eq 0 ] && set -- ctrlq:12000 term:12000 ctrlq:47910 term:47910
E2E_LIB="$(cd "$(dirname "$0")/../tests/e2e" && pwd)/lib.sh"
. "$E2E_LIB"
for case in "$@"; do
    how=${case%%:*}
    scans=${case#*:}
    work_with_bundle_copy "$BIN"
    mkdir -p "$WORK/site/ServicesOnlines/aidelunavelt" "$WORK/site/Download/Updates/TallowmarchLunavelt"
    printf '120' > "$WORK/site/Download/Updates/TallowmarchLunavelt/versionf.txt"
    "$TOOL" 4096 4096 "$scans" > "$WORK/site/ServicesOnlines/aidelunavelt/Accueilaide.htm"
    BYTES=$(stat -c %s "$WORK/site/ServicesOnlines/aidelunavelt/Accueilaide.htm")
    serve_site
    write_french_settings
    cat > "$WORK/drive.sh" <<INNER
#!/bin/sh
set -u
. "\$E2E_LIB"
export LUNAVELT_WEB_SERVER=http://127.0.0.1:$PORT
HOW=$how
SCANS=$scans
BYTES=$BYTES
LIMIT=${LIMIT:-120}
WAIT=${WAIT:-1}
start_program "$COPY"
INNER
    cat >> "$WORK/drive.sh" <<'INNER'
click_name "Aide" "menu item"
click_name "Charger l'aide" "menu item"
wait_window "Aide Lunavelt"
HELP=$W
wait_line "$WORK/site.log" Accueilaide
sleep "$WAIT"
CPU=$(awk '{print $14 + $15}' "/proc/$PID/stat")
T0=$(date +%s%N)
case $HOW in
ctrlq) focus "$HELP"; xdotool key --window "$HELP" ctrl+q ;;
term) kill -TERM "$PID" ;;
esac
while kill -0 "$PID" 2>/dev/null && [ $(( ($(date +%s%N) - T0) / 1000000 )) -lt $((LIMIT * 1000)) ]; do sleep 0.01; done
T1=$(date +%s%N)
if kill -0 "$PID" 2>/dev/null; then
    STATUS="still running after $LIMIT s"
    kill -KILL "$PID"
    wait "$PID" 2>/dev/null
else
    wait "$PID"
    STATUS="status $?"
fi
echo "$HOW, $SCANS scans ($BYTES bytes): program CPU before the quit $CPU ticks, ended after $(( (T1 - T0) / 1000000 )) ms, $STATUS"
INNER
    chmod +x "$WORK/drive.sh"
    run_in_xvfb "$WORK/drive.sh"
    kill "$SERVER" 2>/dev/null
    rm -rf "$WORK"
    trap - EXIT
done
