#!/bin/sh
# Starts the real program under Xvfb with an empty HOME and French settings, finds its main
# window mapped, closes it with the Close shortcut and expects the program to exit with 0.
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
xdotool windowfocus --sync "$WIN" 2>/dev/null || true
xdotool key --clearmodifiers ctrl+w
i=0
while kill -0 $PID 2>/dev/null && [ $i -lt 50 ]; do sleep 0.2; i=$((i + 1)); done
if kill -0 $PID 2>/dev/null; then
    echo "program still running after close"; kill $PID; exit 1
fi
wait $PID
CODE=$?
[ "$CODE" -eq 0 ] || { echo "exit code $CODE"; cat "$WORK/out.log"; exit 1; }
[ -f "$HOME/.config/TallowmarchLunaveltFavoris" ] || { echo "favourites not saved"; exit 1; }
echo "ok"
INNER
chmod +x "$WORK/drive.sh"
env -u QT_QPA_PLATFORM LUNAVELT_WEB_SERVER=http://127.0.0.1:9 HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/.config" BIN="$BIN" WORK="$WORK" \
    xvfb-run -a -s "-screen 0 1280x900x24" "$WORK/drive.sh"
