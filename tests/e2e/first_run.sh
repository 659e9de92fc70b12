#!/bin/sh
# A first launch with an empty home under Xvfb, driven with real clicks and keys: the welcome
# assistant (French run: language, licence, a folder typed into the real folder chooser,
# thanks), then the main window downloads one program from 127.0.0.1 into the chosen folder's
# "Downloads Lunavelt". Leaves a screenshot of every assistant page in $E2E_SHOTS.
set -u
BIN="$1"
E2E_LIB="$(cd "$(dirname "$0")" && pwd)/lib.sh"
. "$E2E_LIB"
need_a11y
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
a11y_start
"$COPY" > "$WORK/out.log" 2>&1 &
PID=$!
shot() { [ -z "${E2E_SHOTS:-}" ] || import -window root "$E2E_SHOTS/first-run-$1.png"; }

wait_window "Welcome to Tallowmarch Lunavelt"
[ "$WIDTH" -eq 590 ] || fail "the assistant is $WIDTH wide"
xdotool search --onlyvisible --name "Le gratuiciel pour tous" >/dev/null 2>&1 && fail "main window shown under the assistant"
shot 1-language
# the language pop-up is the page's one pop-up; its name is the language it shows
click_name "~" "combo box"
click_name "Français" "list item"
where "Choisir la langue" label
shot 1-french
click_name "Continuer" "push button"
where "Accepter" "push button"      # shown once the page has turned
shot 2-licence
click_name "Accepter" "push button"
where "Choisir" "push button"
shot 3-folder
click_name "Choisir" "push button"  # the folder chooser
# the chooser, whatever its title in the interface's language
chooser() {
    CHOOSER=""
    for w in $(xdotool search --onlyvisible --name "." 2>/dev/null); do
        xdotool getwindowname "$w" | grep -q "Lunavelt" || CHOOSER=$w
    done
    [ -n "$CHOOSER" ]
}
wait_until 30 chooser || fail "no folder chooser"
# a slow build maps the chooser before it takes the keys: type once it has them
chooser_has_keys() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$CHOOSER" ]; }
wait_until 30 chooser_has_keys || true
no_chooser() { ! chooser; }
xdotool type --delay 20 "$WORK/home/chosen"
xdotool key Return
if ! wait_until 10 no_chooser; then
    # what was typed before the field took the keys is lost: type it again
    xdotool key ctrl+a
    xdotool type --delay 20 "$WORK/home/chosen"
    xdotool key Return
    wait_until 30 no_chooser || fail "the folder chooser stayed"
fi
where "Continuer" "push button"     # enabled once a folder is chosen
shot 3-chosen
click_name "Continuer" "push button"
where "Terminer" "push button"
shot 4-thanks
xdotool key Return                  # "Terminer", the default button

wait_window "Le gratuiciel pour tous"
wait_file "$WORK/home/chosen/Downloads Lunavelt"
# the welcome panel lies over the list: a press on it where the row is chooses the row
at "Aurora" "list item"
xdotool mousemove "$AX" "$AY" click 1
click_name "Télécharger"
TARGET="$WORK/home/chosen/Downloads Lunavelt/Aurora-1.0.dmg"
landed() { [ "$(cat "$TARGET" 2>/dev/null)" = "the program itself" ]; }
wait_until 30 landed || fail "the program did not land in the chosen folder"
shot 5-downloaded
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
