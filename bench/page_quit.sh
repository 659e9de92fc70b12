#!/bin/sh
# Opens the help window of the real program under Xvfb on a page that asks for boxes (alert,
# confirm, prompt in a loop), says whether a window of the page's appeared, then ends the program
# by Ctrl+Q or SIGTERM, with the renderer left running or stopped (SIGSTOP), and prints how long
# the program took to end and how it ended.
# Usage: bench/page_quit.sh PROGRAM [CASE...]
#   PROGRAM: the bundle's program (BUILD/Lunavelt.app/Contents/MacOS/Lunavelt)
#   CASE: ctrlq, term, stopped-ctrlq, stopped-term (default: all four)
# Needs Xvfb, xdotool, python3-gi with AT-SPI (as the end-to-end tests).
set -u
BIN=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
shift
[ $# -eq 0 ] && set -- ctrlq term stopped-ctrlq stopped-term
E2E_LIB="$(cd "$(dirname "$0")/../tests/e2e" && pwd)/lib.sh"
. "$E2E_LIB"
for case in "$@"; do
    work_with_bundle_copy "$BIN"
    mkdir -p "$WORK/site/ServicesOnlines/aidelunavelt" "$WORK/site/Download/Updates/TallowmarchLunavelt"
    printf '120' > "$WORK/site/Download/Updates/TallowmarchLunavelt/versionf.txt"
    printf '<html><body><h1>Aide en ligne</h1><script>for (;;) { alert("a"); confirm("b"); prompt("c"); }</script></body></html>' \
        > "$WORK/site/ServicesOnlines/aidelunavelt/Accueilaide.htm"
    serve_site
    write_french_settings
    cat > "$WORK/drive.sh" <<INNER
#!/bin/sh
set -u
. "\$E2E_LIB"
export LUNAVELT_WEB_SERVER=http://127.0.0.1:$PORT
CASE=$case
start_program "$COPY"
INNER
    cat >> "$WORK/drive.sh" <<'INNER'
click_name "Aide" "menu item"
click_name "Charger l'aide" "menu item"
wait_window "Aide Lunavelt"
HELP=$W
wait_line "$WORK/site.log" Accueilaide
# the page is given a second to ask
sleep 1
WINDOWS=$(xdotool search --onlyvisible --name '.' 2>/dev/null | wc -l)
RENDERER=""
for c in $(pgrep -P "$PID") $(for p in $(pgrep -P "$PID"); do pgrep -P "$p"; done); do
    for g in $c $(pgrep -P "$c"); do
        grep -q -- '--type=renderer' "/proc/$g/cmdline" 2>/dev/null && RENDERER=$g
    done
done
case $CASE in stopped-*) [ -n "$RENDERER" ] && kill -STOP "$RENDERER" && sleep 0.3 ;; esac
T0=$(date +%s%N)
case $CASE in
*ctrlq) focus "$HELP"; xdotool key --window "$HELP" ctrl+q ;;
*term) kill -TERM "$PID" ;;
esac
while kill -0 "$PID" 2>/dev/null && [ $(( ($(date +%s%N) - T0) / 1000000 )) -lt 10000 ]; do sleep 0.01; done
T1=$(date +%s%N)
if kill -0 "$PID" 2>/dev/null; then
    STATUS="still running after 10 s"
    kill -KILL "$PID"
    wait "$PID" 2>/dev/null
else
    wait "$PID"
    STATUS="status $?"
fi
[ -n "$RENDERER" ] && kill -CONT "$RENDERER" 2>/dev/null
ABORT=$(grep -c -i 'double free\|corruption\|abort' "$WORK/out.log")
echo "$CASE: windows shown $WINDOWS, renderer ${RENDERER:-none}, ended after $(( (T1 - T0) / 1000000 )) ms, $STATUS, abort messages $ABORT"
INNER
    chmod +x "$WORK/drive.sh"
    run_in_xvfb "$WORK/drive.sh"
    kill "$SERVER" 2>/dev/null
    rm -rf "$WORK"
    trap - EXIT
done
