#!/bin/sh
# Opens the help window under Xvfb on a help page served from 127.0.0.1 that names a local
# picture (by path, by a name relative to the working folder, as a file: address), a FIFO
# (by path and by name) and 25 nested tables. Checks that no local picture shows, that the
# FIFO is never opened and that the window still answers. Leaves a screenshot in $E2E_SHOTS.
set -u
BIN="$1"
E2E_LIB="$(cd "$(dirname "$0")" && pwd)/lib.sh"
. "$E2E_LIB"
need_a11y
work_with_bundle_copy "$BIN"

mkdir -p "$WORK/cwd" "$WORK/site/ServicesOnlines/aidelunavelt" "$WORK/site/Download/Updates/TallowmarchLunavelt"
# nothing newer on the server: the start-up check ends unseen
printf '120' > "$WORK/site/Download/Updates/TallowmarchLunavelt/versionf.txt"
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
# a failed check must not leave the writer running: the session waits for it
trap 'kill $WATCH 2>/dev/null' EXIT
click_name "Aide" "menu item"
click_name "Charger l'aide" "menu item"
wait_window "Aide Lunavelt"
HELP=$W
# the page is laid out once the server was asked for it and its words are drawn
wait_line "$WORK/site.log" Accueilaide
_laid_out() {
    import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" "$WORK/help.png"
    DARK=$(convert "$WORK/help.png" -fx "intensity < 0.35" -colorspace Gray -format "%[fx:mean]" info:)
    awk -v d="$DARK" 'BEGIN { exit !(d > 0.001) }'
}
wait_until 30 _laid_out || fail "the help page never showed"
# the window may have been made again for the web view: its present id
wait_window "Aide Lunavelt"
HELP=$W
[ -n "$E2E_SHOTS" ] && cp "$WORK/help.png" "$E2E_SHOTS/help_page.png"
GREEN=$(convert "$WORK/help.png" -fx "g > 0.9 && r < 0.2 && b < 0.2" -colorspace Gray -format "%[fx:mean]" info:)
# still answering: the window goes away when closed
xdotool key --window "$HELP" ctrl+w
xdotool windowclose "$HELP" 2>/dev/null
wait_no_window "Aide Lunavelt" 10
kill $WATCH 2>/dev/null
stop_program
echo "green=$GREEN dark=$DARK fifo=$(cat "$WORK/fifo.log" 2>/dev/null | wc -l)"
awk -v g="$GREEN" -v d="$DARK" 'BEGIN { exit !(g == 0 && d > 0.001) }' || fail "a local picture shows, or no page"
[ ! -s "$WORK/fifo.log" ] || fail "the FIFO was opened"
INNER
chmod +x "$WORK/drive.sh"
run_in_xvfb "$WORK/drive.sh"
