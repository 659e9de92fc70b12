#!/bin/sh
# Reads the help window's page as a screen reader does, through the accessibility tree only:
# the page's heading, its paragraph and its link are there with their words, and the link,
# given the focus by its action (the engine offers no other on a link) and followed with Return,
# as a reader's user does, brings the next page, whose heading is read in turn. Under Xvfb, the
# page served from 127.0.0.1.
set -u
BIN="$1"
E2E_LIB="$(cd "$(dirname "$0")" && pwd)/lib.sh"
. "$E2E_LIB"
need_a11y
work_with_bundle_copy "$BIN"

HELP_DIR="$WORK/site/ServicesOnlines/aidelunavelt"
mkdir -p "$HELP_DIR" "$WORK/site/Download/Updates/TallowmarchLunavelt"
# nothing newer on the server: the start-up check ends unseen
printf '120' > "$WORK/site/Download/Updates/TallowmarchLunavelt/versionf.txt"
cat > "$HELP_DIR/Accueilaide.htm" <<'PAGE'
<html><head><meta charset="utf-8"><title>Aide</title></head><body>
<h1>Bienvenue dans l'aide</h1>
<p>Choisissez un logiciel dans la liste pour lire sa fiche.</p>
<p><a href="Telecharger.htm">Comment télécharger</a></p>
</body></html>
PAGE
cat > "$HELP_DIR/Telecharger.htm" <<'PAGE'
<html><head><meta charset="utf-8"><title>Aide</title></head><body>
<h2>Télécharger un logiciel</h2>
<p>Le bouton de la fiche enregistre le fichier dans le dossier choisi.</p>
</body></html>
PAGE
serve_site
write_french_settings

cat > "$WORK/drive.sh" <<INNER
#!/bin/sh
set -u
. "\$E2E_LIB"
export LUNAVELT_WEB_SERVER=http://127.0.0.1:$PORT
start_program "$COPY"
INNER
cat >> "$WORK/drive.sh" <<'INNER'
click_name "Aide" "menu item"
click_name "Charger l'aide" "menu item"
wait_window "Aide Lunavelt"
HELP=$W
a11y at "Bienvenue dans l'aide" heading 60
a11y reads "Choisissez un logiciel dans la liste"
activate "$HELP"
a11y act "Comment télécharger" link
[ "$A11Y" = SetFocus ] || fail "the link's action is $A11Y"
xdotool key --window "$HELP" Return
# the link's page comes through the viewer, as a click would bring it
wait_line "$WORK/site.log" "GET /ServicesOnlines/aidelunavelt/Telecharger.htm"
a11y at "Télécharger un logiciel" heading 60
a11y reads "enregistre le fichier"
wait_gone "Bienvenue dans l'aide" heading
stop_program
INNER
chmod +x "$WORK/drive.sh"
run_in_xvfb "$WORK/drive.sh"
