#!/bin/sh
# Starts the real program under Xvfb on its bundled catalogue, types into the toolbar's search
# field and checks on screen that the list narrows to one row, then that the field's cancel
# button brings the whole list back. Leaves a screenshot of the narrowed list in $E2E_SHOTS.
set -u
BIN="$1"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$WORK/home/.config"
printf '\010noupdate\006French\000' > "$WORK/home/.config/com.tallowmarch.checkpref.plist"
cat > "$WORK/drive.sh" <<'INNER'
#!/bin/sh
set -u
"$BIN" > "$WORK/out.log" 2>&1 &
PID=$!
WIN=""
i=0
while [ $i -lt 100 ]; do
    WIN=$(xdotool search --onlyvisible --name "Tallowmarch Lunavelt" 2>/dev/null | head -1)
    [ -n "$WIN" ] && break
    sleep 0.2
    i=$((i + 1))
done
if [ -z "$WIN" ]; then
    echo "main window never mapped"; cat "$WORK/out.log"; kill $PID; exit 1
fi
sleep 1
eval "$(xdotool getwindowgeometry --shell "$WIN")"
# Share of non-white pixels in the list below its first row (0 = empty).
ink() {
    import -window root -crop "185x270+$((X + 5))+$((Y + 125))" "$WORK/list.png"
    convert "$WORK/list.png" -colorspace Gray -threshold 90% -negate -format "%[fx:mean]" info:
}
FULL=$(ink)
# the search field is the last item of the toolbar, under the menu bar
xdotool mousemove --window "$WIN" $((WIDTH - 85)) 36 click 1
sleep 0.3
xdotool type --delay 80 "cal"
sleep 0.5
NARROW=$(ink)
[ -n "${E2E_SHOTS:-}" ] && import -window root "$E2E_SHOTS/search-narrowed.png"
# the cancel button sits at the right end of the field
xdotool mousemove --window "$WIN" $((WIDTH - 23)) 36 click 1
sleep 0.5
BACK=$(ink)
kill $PID 2>/dev/null
wait $PID 2>/dev/null
echo "list ink: full=$FULL narrowed=$NARROW back=$BACK"
awk -v f="$FULL" -v n="$NARROW" -v b="$BACK" 'BEGIN { exit !(f > 0.01 && n < 0.0005 && b > 0.01) }' \
    || { echo "the list did not narrow and come back"; cat "$WORK/out.log"; exit 1; }
echo "ok"
INNER
chmod +x "$WORK/drive.sh"
env -u QT_QPA_PLATFORM LUNAVELT_WEB_SERVER=http://127.0.0.1:9 HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/.config" BIN="$BIN" WORK="$WORK" \
    E2E_SHOTS="${E2E_SHOTS:-}" xvfb-run -a -s "-screen 0 1280x900x24" "$WORK/drive.sh"
