#!/bin/sh
# Starts the real program under Xvfb with a window manager and presses Tab: the focus must leave
# the list (where a click put it) and reach the toolbar's search field, where typed text narrows the list on screen.
set -u
E2E_LIB="$(cd "$(dirname "$0")" && pwd)/lib.sh"
. "$E2E_LIB"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
write_french_settings
cat > "$WORK/drive.sh" <<INNER
#!/bin/sh
set -u
. "\$E2E_LIB"
openbox > /dev/null 2>&1 &
WM=\$!
start_program "$1"
xdotool windowactivate --sync "\$WIN" 2>/dev/null
FULL=\$(list_ink)
# the focus starts in the list (a click on its first row); Tab must lead out of it and come
# round to the search field within a few presses
xdotool mousemove --window "\$WIN" 60 135 click 1
sleep 0.3
i=0
NARROW=\$FULL
while [ \$i -lt 12 ]; do
    xdotool key Tab
    sleep 0.2
    xdotool type --delay 60 "cal"
    sleep 0.5
    NARROW=\$(list_ink)
    awk -v f="\$FULL" -v n="\$NARROW" 'BEGIN { exit !(n < 0.0005 && f > 0.01) }' && break
    # whatever took the letters gives them back
    xdotool key BackSpace BackSpace BackSpace
    i=\$((i + 1))
done
[ -n "\${E2E_SHOTS:-}" ] && import -window root "\$E2E_SHOTS/keyboard-tab.png"
stop_program
kill \$WM 2>/dev/null
echo "list ink: full=\$FULL after Tab and typing=\$NARROW (presses: \$((i + 1)))"
[ \$i -lt 12 ] || { echo "Tab never reached the search field"; cat "\$WORK/out.log"; exit 1; }
echo "ok"
INNER
chmod +x "$WORK/drive.sh"
run_in_xvfb "$WORK/drive.sh"
