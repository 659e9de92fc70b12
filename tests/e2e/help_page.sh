#!/bin/sh
# Opens the help window under Xvfb on a help page served from 127.0.0.1 that names a local
# picture (by path, by a name relative to the working folder, as a file: address), a FIFO
# (by path and by name) and 25 nested tables. Checks that no local picture shows, that the
# FIFO is never opened and that the window still answers. Leaves a screenshot in $E2E_SHOTS.
set -u
BIN="$1"
E2E_LIB="$(cd "$(dirname "$0")" && pwd)/lib.sh"
. "$E2E_LIB"
work_with_bundle_copy "$BIN"

mkdir -p "$WORK/cwd" "$WORK/site/ServicesOnlines/aidelunavelt"
convert -size 120x120 xc:'#00ff00' "$WORK/cwd/local.png"
mkfifo "$WORK/cwd/fifo.png"
{
    printf '<html><body><h1>Aide en ligne</h1>'
    printf '<img src="%s"><img src="local.png"><img src="file://%s">' "$WORK/cwd/local.png" "$WORK/cwd/local.png"
    printf '<img src="%s"><img src="fifo.png">' "$WORK/cwd/fifo.png"
    i=0; while [ $i -lt 25 ]; do printf '<table border=1><tr><td>n%d ' $i; i=$((i + 1)); done
    i=0; while [ $i -lt 25 ]; do printf '</td></tr></table>'; i=$((i + 1)); done
    printf '<p>Fin de la page</p></body></html>'
} > "$WORK/site/ServicesOnlines/aidelunavelt/Accueilaide.htm"
serve_site
write_french_settings

cat > "$WORK/drive.sh" <<INNER
#!/bin/sh
set -u
. "\$E2E_LIB"
export LUNAVELT_WEB_SERVER=http://127.0.0.1:$PORT
cd "\$WORK/cwd"
start_program "$COPY"
INNER
cat >> "$WORK/drive.sh" <<'INNER'
# the FIFO's reader, if any, is let go by a writer that opens and closes at once
( while :; do
    if /usr/bin/python3 -c 'import os,sys; os.close(os.open(sys.argv[1], os.O_WRONLY | os.O_NONBLOCK))' \
        "$WORK/cwd/fifo.png" 2>/dev/null; then echo opened >> "$WORK/fifo.log"; fi
    sleep 0.05
  done ) &
WATCH=$!
# the help menu, last of the bar, and its first item
xdotool mousemove --window "$WIN" 324 8 click 1
sleep 0.5
xdotool key Down Return
HELP=""
i=0
while [ $i -lt 50 ] && [ -z "$HELP" ]; do
    HELP=$(xdotool search --onlyvisible --name "Aide Lunavelt" 2>/dev/null | head -1)
    sleep 0.2
    i=$((i + 1))
done
[ -n "$HELP" ] || { echo "the help window never opened"; import -window root "$WORK/nohelp.png"; [ -n "$E2E_SHOTS" ] && cp "$WORK/nohelp.png" "$E2E_SHOTS/"; kill $WATCH; stop_program; exit 1; }
# the page is shown once the server has been asked for it
i=0
while [ $i -lt 50 ] && ! grep -q Accueilaide "$WORK/site.log"; do sleep 0.2; i=$((i + 1)); done
sleep 1
eval "$(xdotool getwindowgeometry --shell "$HELP")"
import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" "$WORK/help.png"
[ -n "$E2E_SHOTS" ] && cp "$WORK/help.png" "$E2E_SHOTS/help_page.png"
GREEN=$(convert "$WORK/help.png" -fx "g > 0.9 && r < 0.2 && b < 0.2" -colorspace Gray -format "%[fx:mean]" info:)
DARK=$(convert "$WORK/help.png" -fx "intensity < 0.35" -colorspace Gray -format "%[fx:mean]" info:)
# still answering: the window goes away when closed
xdotool key --window "$HELP" ctrl+w
xdotool windowclose "$HELP" 2>/dev/null
i=0
while [ $i -lt 25 ] && xdotool search --onlyvisible --name "Aide Lunavelt" >/dev/null 2>&1; do sleep 0.2; i=$((i + 1)); done
GONE=$(xdotool search --onlyvisible --name "Aide Lunavelt" >/dev/null 2>&1 && echo no || echo yes)
kill $WATCH 2>/dev/null
stop_program
echo "green=$GREEN dark=$DARK closed=$GONE fifo=$(cat "$WORK/fifo.log" 2>/dev/null | wc -l)"
awk -v g="$GREEN" -v d="$DARK" 'BEGIN { exit !(g == 0 && d > 0.001) }' || { echo "a local picture shows, or no page"; exit 1; }
[ "$GONE" = yes ] || { echo "the help window does not answer"; exit 1; }
[ ! -s "$WORK/fifo.log" ] || { echo "the FIFO was opened"; exit 1; }
INNER
chmod +x "$WORK/drive.sh"
run_in_xvfb "$WORK/drive.sh"
