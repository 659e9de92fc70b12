#!/bin/sh
# Starts the real program under Xvfb with an empty HOME and French settings, finds its main
# window mapped, starts it a second time (which must only bring the first forward and end),
# closes it with the Close shortcut and expects the program to exit with 0.
set -u
E2E_LIB="$(cd "$(dirname "$0")" && pwd)/lib.sh"
. "$E2E_LIB"
need_a11y
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
write_french_settings
cat > "$WORK/drive.sh" <<INNER
#!/bin/sh
set -u
. "\$E2E_LIB"
start_program "$1"
# a second start brings the first forward and goes away: one window, one program
timeout 10 "$1" > "\$WORK/second.log" 2>&1
[ \$? -eq 0 ] || { echo "second start did not end by itself"; cat "\$WORK/second.log"; exit 1; }
COUNT=\$(xdotool search --onlyvisible --name "Tallowmarch Lunavelt" 2>/dev/null | wc -l)
[ "\$COUNT" -eq 1 ] || { echo "\$COUNT main windows after a second start"; exit 1; }
kill -0 \$PID 2>/dev/null || { echo "the first program went away"; exit 1; }
focus "\$WIN"
xdotool key --clearmodifiers ctrl+w
ended() { ! kill -0 \$PID 2>/dev/null; }
wait_until 30 ended || fail "program still running after close"
wait \$PID
CODE=\$?
[ "\$CODE" -eq 0 ] || { echo "exit code \$CODE"; cat "\$WORK/out.log"; exit 1; }
[ -f "\$HOME/.config/TallowmarchLunaveltFavoris" ] || { echo "favourites not saved"; exit 1; }
echo "ok"
INNER
chmod +x "$WORK/drive.sh"
run_in_xvfb "$WORK/drive.sh"
