#!/bin/sh
# Drives the real program with the keyboard under Xvfb and openbox, in French then in English,
# from the window as it opens (no click into it first), and reads the accessibility tree as a
# screen reader does to see what happened:
# - the arrows move the catalogue's records, at start and after a click on a row, not the category;
# - F10 opens the first menu, Alt with a title's letter opens that menu;
# - every control that takes the focus is in the tree with a name, the lists named by their tabs;
# - Tab leads to the search field, where typed text narrows the list;
# - after a restart, one click on a favourite shows it and enables its removal.
# Leaves screenshots in $E2E_SHOTS.
set -u
E2E_LIB="$(cd "$(dirname "$0")" && pwd)/lib.sh"
. "$E2E_LIB"
need_a11y
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

cat > "$WORK/drive.sh" <<'INNER'
#!/bin/sh
set -u
. "$E2E_LIB"
LANGUAGE="$E2E_LANGUAGE"
FAILED=0
fail() { echo "FAIL ($LANGUAGE): $*"; FAILED=1; }
# One question to the session's accessibility reader (a11y.py ask): its answer, one item a line;
# nothing when the reader fails (its answer is then the reason, not items).
probe() {
    _question=$(printf '%s\t' ask "$@")
    printf '%s\n' "${_question%?}" >&7
    read -r _status _answer <&8 || return 2
    [ "$_status" = 0 ] || return "$_status"
    [ -n "$_answer" ] && printf '%s\n' "$_answer" | tr '\t' '\n'
    return 0
}
# Runs "$@" until it succeeds, at most 100 times 0.1 s apart: about 10 s when the tree answers at
# once, more where each reading is slow (the sanitizer build), so a slow reading is tried again.
# The tree is read while the program may still change it, and one reading can miss a list that
# the next one finds.
retry() {
    _try=0
    while [ $_try -lt 100 ]; do
        "$@" && return 0
        sleep 0.1
        _try=$((_try + 1))
    done
    return 1
}
# Waits until the probe's answer to "$1 $2" contains the line $3.
wait_probe() { retry _answers "$@"; }
_answers() { probe "$1" "$2" | grep -qxF -- "$3"; }
# Waits until no menu is open.
wait_no_menu() { retry _no_menu; }
_no_menu() { [ -z "$(probe menu)" ]; }
# Waits until the list "$1" holds at least "$2" items and, when "$3" is given, at most that many;
# keeps them in $WORK/items.
wait_items() { retry _counted "$@"; }
_counted() {
    probe items "$1" > "$WORK/items"
    _n=$(wc -l < "$WORK/items")
    [ "$_n" -ge "$2" ] && [ "$_n" -le "${3:-$_n}" ]
}
# Waits until every role|name "$@" is among the controls that take the focus; keeps them in
# $WORK/focusable.
wait_focusable() { retry _listed "$@"; }
_listed() {
    probe focusable > "$WORK/focusable"
    for _want in "$@"; do grep -qxF -- "$_want" "$WORK/focusable" || return 1; done
}
shot() { [ -n "${E2E_SHOTS:-}" ] && import -window root "$E2E_SHOTS/keyboard-$LANGUAGE-$1.png"; }

if [ "$LANGUAGE" = French ]; then
    LIST=Gratuiciels; FAVS="Mes favoris"; ALL=Tous; ABOUT="A propos de Tallowmarch Lunavelt"
    FILE_ITEM="Imprimer la fiche"; HELP_ITEM="Charger l'aide"
    EDIT_ITEM=Couper; SHARE_ITEM="Envoyer la fiche par email"; CLOSE_ITEM=Fermer; REMOVE="Supprimer de la liste"; DOWNLOAD="Télécharger"
else
    LIST=Freewares; FAVS="My favorites"; ALL=All; ABOUT="About Tallowmarch Lunavelt"
    FILE_ITEM=Print; HELP_ITEM="To charge the assistance (French)"
    EDIT_ITEM=Cut; SHARE_ITEM="Send informations by e-mail"; CLOSE_ITEM=Close; REMOVE="Remove from list"; DOWNLOAD=Download
fi

# the accessibility bus first, so the program joins it as it starts
/usr/libexec/at-spi-bus-launcher --launch-immediately > /dev/null 2>&1 &
BUS=$!
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
openbox > /dev/null 2>&1 &
WM=$!

start_program "$PROGRAM"
activate "$WIN"
wait_probe combo "" "$ALL" || fail "the category menu does not read $ALL"
wait_items "$LIST" 5 || fail "the catalogue list is not in the tree by its tab's name"
FIRST=$(sed -n 1p "$WORK/items"); SECOND=$(sed -n 2p "$WORK/items")
FOURTH=$(sed -n 4p "$WORK/items"); FIFTH=$(sed -n 5p "$WORK/items")

# the arrows, from the window as it opens
xdotool key Down
wait_probe selected "$LIST" "$FIRST" || fail "Down at start did not choose $FIRST"
xdotool key Down
wait_probe selected "$LIST" "$SECOND" || fail "the second Down did not choose $SECOND"
wait_probe combo "" "$ALL" || fail "the arrows changed the category"
wait_probe focus "" "list|$LIST" || fail "the catalogue list does not have the keys"
shot arrows

# a click on a row, then the arrows again
xdotool mousemove --window "$WIN" 60 $((ROW0 + 3 * 20)) click 1
wait_probe selected "$LIST" "$FOURTH" || fail "a click on the fourth row did not choose $FOURTH"
xdotool key Down
wait_probe selected "$LIST" "$FIFTH" || fail "Down after a click did not choose $FIFTH"

# the menu bar
xdotool key F10
wait_probe menu "" "$ABOUT" || fail "F10 did not open the first menu"
shot f10
# the first walk with the arrows visits every menu and comes back to the first
for item in "$FILE_ITEM" "$EDIT_ITEM" "$SHARE_ITEM" "$CLOSE_ITEM" "$HELP_ITEM" "$ABOUT"; do
    xdotool key Right
    wait_probe menu "" "$item" || fail "Right did not open the menu of $item"
done
shot walk
# Escape closes the menu, a second one leaves the bar
xdotool key Escape
wait_no_menu || fail "Escape did not close the menu"
xdotool key Escape
xdotool key alt+f
wait_probe menu "" "$FILE_ITEM" || fail "Alt+F did not open the file menu"
shot alt-f
xdotool key Escape
wait_no_menu || fail "Escape did not close the file menu"
xdotool key Escape

# every control that takes the focus has a name
wait_focusable "list|$LIST" "page tab|$FAVS" "push button|$DOWNLOAD" ||
    fail "the list, the favourites' tab or $DOWNLOAD is not in the tree: $(tr '\n' ' ' < "$WORK/focusable")"
grep -q '|$' "$WORK/focusable" && fail "unnamed controls: $(grep '|$' "$WORK/focusable" | tr '\n' ' ')"

# Tab leads to the search field, where typed text narrows the list
i=0
while [ $i -lt 30 ] && ! probe focus | grep -q '^text|'; do
    xdotool key Tab
    i=$((i + 1))
done
probe focus | grep -q '^text|' || fail "Tab never reached the search field"
xdotool type --delay 60 "stel"
wait_items "$LIST" 1 1 || fail "the search did not narrow the list to one: $(tr '\n' ' ' < "$WORK/items")"
grep -qxF Stellarium "$WORK/items" || fail "the search did not keep Stellarium"
shot search
stop_program

# a restart with a favourite: one click on it shows it and enables its removal
printf '%s\n' "$SECOND" > "$HOME/.config/TallowmarchLunaveltFavoris"
start_program "$PROGRAM"
activate "$WIN"
wait_probe items "$LIST" "$FIRST" || fail "the program did not come back"
xdotool mousemove --window "$WIN" 140 $((ROW0 - 20)) click 1
wait_probe items "$FAVS" "$SECOND" || fail "the favourites' tab did not show the favourites"
xdotool mousemove --window "$WIN" 60 "$ROW0" click 1
wait_probe selected "$FAVS" "$SECOND" || fail "one click did not choose the favourite"
wait_probe enabled "$REMOVE" yes || fail "$REMOVE stayed disabled"
shot favourite
xdotool key ctrl+q
n=0
while kill -0 "$PID" 2>/dev/null && [ $n -lt 100 ]; do sleep 0.1; n=$((n + 1)); done
kill -0 "$PID" 2>/dev/null && fail "Ctrl+Q did not quit"
stop_program
kill $WM $BUS 2>/dev/null
[ $FAILED -eq 0 ] || { cat "$WORK/out.log"; exit 1; }
echo "ok ($LANGUAGE)"
INNER
chmod +x "$WORK/drive.sh"

status=0
for language in French English; do
    rm -rf "$WORK/home"
    write_settings launchCheck=noupdate language="$language" downloadsFolder=-
    # the first row of the catalogue list, in the window's coordinates
    E2E_LANGUAGE=$language PROGRAM="$1" ROW0=108 run_in_xvfb "$WORK/drive.sh" || status=1
done
exit $status
