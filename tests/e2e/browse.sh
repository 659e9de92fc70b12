#!/bin/sh
# Starts the real program under Xvfb on a copy of its bundle with a small catalogue of its own,
# narrows the list with the toolbar's search field, clicks the remaining row once (the press
# lands on the welcome panel over the list and chooses the row) and checks on screen that the record is
# shown: its name, its five stars and its icon, served from 127.0.0.1. Leaves a screenshot in
# $E2E_SHOTS.
set -u
BIN="$1"
E2E_LIB="$(cd "$(dirname "$0")" && pwd)/lib.sh"
. "$E2E_LIB"
need_a11y
# the program reads the catalogue beside its executable: run a copy of the bundle
work_with_bundle_copy "$BIN"

mkdir -p "$WORK/site"
convert -size 64x64 xc:red "$WORK/site/icon.png"
serve_site

record() { # name mark icon
    printf '<key>%s</key><dict>' "$1"
    for v in Universal Utilitaires "http://127.0.0.1:9/$1.dmg" "English text" "Texte de $1" "$3" oui oui oui non \
             "$2" x "Mac OS X 10.5" Aucune Aucun "1 Mo" 1.0 "http://127.0.0.1:9/"; do
        printf '<key>k</key><string>%s</string>' "$v"
    done
    printf '</dict>\n'
}
{
    printf '<?xml version="1.0" encoding="UTF-8"?>\n<plist version="1.0"><dict>\n'
    printf '<key>date</key><string>2026-01-01</string>\n'
    for n in Aurora Boreal Calepin Dune Etoile Fjord Galet Havre Iris Jade; do record "$n" 3 aucune; done
    record "Zephyr Paint" 5 "http://127.0.0.1:$PORT/icon.png"
    printf '</dict></plist>\n'
} > "$WORK/Lunavelt.app/Contents/Resources/Base/Freeware.xml"

# no catalogue check at launch, and the maker's server is a closed port here: nothing leaves the machine
write_french_settings
cat > "$WORK/drive.sh" <<INNER
#!/bin/sh
set -u
. "\$E2E_LIB"
start_program "$COPY"
INNER
cat >> "$WORK/drive.sh" <<'INNER'
# in the last picture of the screen
name() { ink_in 200 26 206 297 "intensity < 0.35"; }      # the name label
gold() { ink_in 96 18 325 523 "r > 0.7 && b < 0.35"; }     # the star picture
red() { ink_in 140 130 249 100 "r > 0.8 && g < 0.2 && b < 0.2"; } # the icon viewer
grab
FULL=$(list_ink_in); NAME0=$(name); GOLD0=$(gold); RED0=$(red)
click_search_field
xdotool type --delay 80 "zeph"
wait_narrowed
# the first press, after the search field, lands on the welcome panel over the list: it chooses the row
at "Zephyr Paint" "list item"
xdotool mousemove "$AX" "$AY" click 1
where "Zephyr Paint" label 60          # the record's name
shown() {
    grab
    NAME1=$(name); GOLD1=$(gold); RED1=$(red)
    awk -v n="$NAME1" -v g="$GOLD1" -v r="$RED1" 'BEGIN { exit !(n > 0.05 && g > 0.15 && r > 0.1) }'
}
wait_until 60 shown
[ -n "${E2E_SHOTS:-}" ] && import -window root "$E2E_SHOTS/browse-record.png"
stop_program
echo "list ink: full=$FULL narrowed=$NARROW"
echo "name ink: before=$NAME0 after=$NAME1; stars: before=$GOLD0 after=$GOLD1; icon: before=$RED0 after=$RED1"
awk -v f="$FULL" -v n="$NARROW" 'BEGIN { exit !(f > 0.01 && n < 0.0005) }' \
    || { echo "the list did not narrow"; cat "$WORK/out.log"; exit 1; }
awk -v a="$NAME0" -v b="$NAME1" 'BEGIN { exit !(a < 0.01 && b > 0.05) }' \
    || { echo "the name is not shown"; cat "$WORK/out.log"; exit 1; }
awk -v a="$GOLD0" -v b="$GOLD1" 'BEGIN { exit !(a < 0.01 && b > 0.15) }' \
    || { echo "the stars are not shown"; cat "$WORK/out.log"; exit 1; }
awk -v a="$RED0" -v b="$RED1" 'BEGIN { exit !(a < 0.01 && b > 0.1) }' \
    || { echo "the icon is not shown"; cat "$WORK/out.log"; exit 1; }
echo "ok"
INNER
chmod +x "$WORK/drive.sh"
run_in_xvfb "$WORK/drive.sh"
