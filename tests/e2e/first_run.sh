#!/bin/sh
# A first launch with an empty home under Xvfb, driven with real clicks and keys: the welcome
# assistant (French run: language, licence, a folder typed into the real folder chooser,
# thanks), then the main window downloads one program from 127.0.0.1 into the chosen folder's
# "Downloads Lunavelt". Leaves a screenshot of every assistant page in $E2E_SHOTS.
set -u
BIN="$1"
E2E_LIB="$(cd "$(dirname "$0")" && pwd)/lib.sh"
. "$E2E_LIB"
work_with_bundle_copy "$BIN"
mkdir -p "$WORK/site"
printf 'the program itself' > "$WORK/site/Aurora.dmg"
serve_site

{
    printf '<?xml version="1.0" encoding="UTF-8"?>\n<plist version="1.0"><dict>\n'
    printf '<key>date</key><string>2026-01-01</string>\n<key>Aurora</key><dict>'
    for v in Universal Utilitaires "http://127.0.0.1:$PORT/Aurora.dmg" "English text" "Texte" aucune oui oui oui non \
             3 x "Mac OS X 10.5" Aucune Aucun "1 Mo" 1.0 "http://127.0.0.1:9/"; do
        printf '<key>k</key><string>%s</string>' "$v"
    done
    printf '</dict>\n</dict></plist>\n'
} > "$WORK/Lunavelt.app/Contents/Resources/Base/Freeware.xml"

# an empty home: no settings, so the welcome assistant comes
mkdir -p "$WORK/home/chosen"
cat > "$WORK/drive.sh" <<INNER
#!/bin/sh
set -u
. "\$E2E_LIB"
COPY="$COPY"
INNER
cat >> "$WORK/drive.sh" <<'INNER'
"$COPY" > "$WORK/out.log" 2>&1 &
PID=$!
fail() { echo "$1"; cat "$WORK/out.log"; kill $PID 2>/dev/null; exit 1; }
wait_window() { # name pattern; sets W and its X Y
    W=""
    i=0
    while [ $i -lt 100 ] && [ -z "$W" ]; do
        W=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1)
        sleep 0.2
        i=$((i + 1))
    done
    [ -n "$W" ] || fail "no window named $1"
    eval "$(xdotool getwindowgeometry --shell "$W")"
}
shot() { [ -n "${E2E_SHOTS:-}" ] && import -window root "$E2E_SHOTS/first-run-$1.png"; sleep 0.1; }
click() { xdotool mousemove $((X + $1)) $((Y + $2)) click 1; sleep 1.6; } # after the page turn

wait_window "Welcome to Tallowmarch Lunavelt"
[ "$WIDTH" -eq 590 ] || fail "the assistant is $WIDTH wide"
xdotool search --onlyvisible --name "Le gratuiciel pour tous" >/dev/null 2>&1 && fail "main window shown under the assistant"
shot 1-language
click 295 212                       # the language pop-up
xdotool mousemove $((X + 226)) $((Y + 233)) click 1   # "Français"
sleep 1.2
shot 1-french
click 508 442                       # "Continuer"
shot 2-licence
click 508 442                       # "Accepter"
shot 3-folder
click 295 211                       # "Choisir": the folder chooser
# the chooser, whatever its title in the interface's language
i=0
CHOOSER=""
while [ $i -lt 50 ] && [ -z "$CHOOSER" ]; do
    for w in $(xdotool search --onlyvisible --name "." 2>/dev/null); do
        xdotool getwindowname "$w" | grep -q "Lunavelt" || CHOOSER=$w
    done
    sleep 0.2
    i=$((i + 1))
done
[ -n "$CHOOSER" ] || fail "no folder chooser"
xdotool type --delay 20 "$WORK/home/chosen"
xdotool key Return
wait_window "Bienvenue dans Tallowmarch Lunavelt"
sleep 0.8
shot 3-chosen
click 508 442                       # "Continuer"
shot 4-thanks
xdotool key Return                  # "Terminer", the default button

wait_window "Le gratuiciel pour tous"
i=0
while [ $i -lt 50 ] && [ ! -d "$WORK/home/chosen/Downloads Lunavelt" ]; do sleep 0.1; i=$((i + 1)); done
[ -d "$WORK/home/chosen/Downloads Lunavelt" ] || fail "no downloads folder in the chosen folder"
xdotool mousemove $((X + 40)) $((Y + 112)) click 1    # the welcome panel lifts
sleep 1.5
xdotool mousemove $((X + 40)) $((Y + 112)) click 1    # the one row
sleep 1
xdotool mousemove $((X + 736)) $((Y + 637)) click 1   # "Télécharger"
TARGET="$WORK/home/chosen/Downloads Lunavelt/Aurora-1.0.dmg"
i=0
while [ $i -lt 100 ] && [ "$(cat "$TARGET" 2>/dev/null)" != "the program itself" ]; do sleep 0.1; i=$((i + 1)); done
shot 5-downloaded
[ "$(cat "$TARGET" 2>/dev/null)" = "the program itself" ] || fail "the program did not land in the chosen folder"
kill $PID 2>/dev/null
wait $PID 2>/dev/null
SETTINGS=$(od -An -c "$WORK/home/.config/com.tallowmarch.checkpref.plist" | tr -d ' \n')
case "$SETTINGS" in
    *French*chosen*) ;;
    *) echo "settings: $SETTINGS"; exit 1 ;;
esac
echo "ok"
INNER
chmod +x "$WORK/drive.sh"
run_in_xvfb "$WORK/drive.sh"
