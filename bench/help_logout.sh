#!/bin/sh
# A logout while the help waits on a server that takes the connection and never answers: the
# real program under Xvfb with its help window open on such a server, then SIGTERM and SIGHUP
# sent at once, RUNS times (15 by default). Prints each run's status (0 for a quit, -SIG for a
# run ended by a signal) and how long it took, then how many runs a signal ended. Run it on a
# busy machine (other builds or tests on every core): the teardown is then slow, and a signal
# must wait for it.
# Usage: bench/help_logout.sh PROGRAM
#   PROGRAM: the bundle's program (BUILD/Lunavelt.app/Contents/MacOS/Lunavelt)
# Needs Xvfb, xdotool, python3-gi with AT-SPI (as the end-to-end tests).
set -u
BIN=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
RUNS=${RUNS:-15}
# the settings writer built with the tests, beside the program's build
: "${LUNAVELT_WRITE_SETTINGS:=$(dirname "$BIN")/../../../tests/lunavelt_write_settings}"
export LUNAVELT_WRITE_SETTINGS
E2E_LIB="$(cd "$(dirname "$0")/../tests/e2e" && pwd)/lib.sh"
. "$E2E_LIB"
work_with_bundle_copy "$BIN"
# takes every connection and says nothing
/usr/bin/python3 -u -c '
import socket, sys
s = socket.socket()
s.bind(("127.0.0.1", 0))
s.listen(64)
print("port", s.getsockname()[1], flush=True)
held = []
while True:
    held.append(s.accept()[0])
' > "$WORK/silent.log" 2>&1 &
SERVER=$!
_silent() { SILENT=$(sed -n 's/^port \([0-9][0-9]*\)$/\1/p' "$WORK/silent.log"); [ -n "$SILENT" ]; }
wait_until 30 _silent || { echo "the silent server did not start"; exit 1; }
cat > "$WORK/drive.sh" <<INNER
#!/bin/sh
set -u
. "\$E2E_LIB"
export LUNAVELT_WEB_SERVER=http://127.0.0.1:$SILENT
rm -rf "\$HOME/.local" "\$HOME/.cache"
start_program "$COPY"
INNER
cat >> "$WORK/drive.sh" <<'INNER'
click_name "Aide" "menu item"
click_name "Charger l'aide" "menu item"
wait_window "Aide Lunavelt"
T0=$(date +%s%N)
kill -TERM "$PID"; kill -HUP "$PID"
wait "$PID"
STATUS=$?
T1=$(date +%s%N)
[ "$STATUS" -gt 128 ] && STATUS=-$((STATUS - 128))
echo "run: status $STATUS after $(( (T1 - T0) / 1000000 )) ms"
INNER
chmod +x "$WORK/drive.sh"
i=0
while [ $i -lt "$RUNS" ]; do
    write_french_settings
    run_in_xvfb "$WORK/drive.sh" 2>&1 | grep '^run:\|FAIL\|no window'
    i=$((i + 1))
done > "$WORK/runs.log"
cat "$WORK/runs.log"
echo "ended by a signal: $(grep -c 'status -' "$WORK/runs.log") of $(grep -c '^run:' "$WORK/runs.log")"
