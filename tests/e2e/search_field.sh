#!/bin/sh
# Starts the real program under Xvfb on its bundled catalogue, types into the toolbar's search
# field and checks on screen that the list narrows to one row, then that the field's cancel
# button brings the whole list back. Leaves a screenshot of the narrowed list in $E2E_SHOTS.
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
INNER
cat >> "$WORK/drive.sh" <<'INNER'
FULL=$(list_ink)
click_search_field
xdotool type --delay 80 "cal"
wait_narrowed
[ -n "${E2E_SHOTS:-}" ] && import -window root "$E2E_SHOTS/search-narrowed.png"
# the cancel button, at the right end of the field, has no name of its own in the tree (it is
# the toolkit's clear button): it is found by the field's place
box "Rechercher un freeware" text
xdotool mousemove $((BX + BW - 11)) $((BY + BH / 2)) click 1
back() { BACK=$(list_ink); awk -v b="$BACK" 'BEGIN { exit !(b > 0.01) }'; }
wait_until 30 back
stop_program
echo "list ink: full=$FULL narrowed=$NARROW back=$BACK"
awk -v f="$FULL" -v n="$NARROW" -v b="$BACK" 'BEGIN { exit !(f > 0.01 && n < 0.0005 && b > 0.01) }' \
    || { echo "the list did not narrow and come back"; cat "$WORK/out.log"; exit 1; }
echo "ok"
INNER
chmod +x "$WORK/drive.sh"
run_in_xvfb "$WORK/drive.sh"
