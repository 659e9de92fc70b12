#!/bin/sh
# Runs the real program under Xvfb against aiosmtpd on 127.0.0.1: opens the record sheet mail
# (Ctrl+E), the problem report (Ctrl+K) and the update report (Ctrl+J) from the menus' keys and
# the submission window from the toolbar, types into the forms with real key presses, sends,
# and checks each message the server took. Leaves screenshots in $E2E_SHOTS.
set -u
BIN="$1"
E2E_LIB="$(cd "$(dirname "$0")" && pwd)/lib.sh"
. "$E2E_LIB"
need_a11y
SMTP_SCRIPT="$(cd "$(dirname "$0")/../mail" && pwd)/smtp_server.py"
work_with_bundle_copy "$BIN"

# the server lives as long as its stdin: a fifo held open by this script
mkfifo "$WORK/smtp.in"
/usr/bin/python3 -u "$SMTP_SCRIPT" --out "$WORK/mail" --auth noreply@tallowmarch.example e2e-pass --auth-optional \
    < "$WORK/smtp.in" > "$WORK/smtp.log" 2>&1 &
SERVER=$!
exec 3> "$WORK/smtp.in"
port() { PORT=$(sed -n 's/^PORT \([0-9][0-9]*\).*/\1/p' "$WORK/smtp.log" | head -1); [ -n "$PORT" ]; }
wait_until 30 port
[ -n "$PORT" ] || { echo "mail server did not start"; cat "$WORK/smtp.log"; exit 1; }

write_french_settings
export LUNAVELT_MAIL_HOST=127.0.0.1 LUNAVELT_MAIL_PORT="$PORT" LUNAVELT_MAIL_PASSWORD=e2e-pass MAILDIR="$WORK/mail"
cat > "$WORK/drive.sh" <<INNER
#!/bin/sh
set -u
. "\$E2E_LIB"
start_program "$COPY"
INNER
cat >> "$WORK/drive.sh" <<'INNER'
shot() { [ -z "${E2E_SHOTS:-}" ] || import -window root "$E2E_SHOTS/mail-$1.png"; }
# the main window takes the keys of the menus
keys() { focus "$WIN"; xdotool key ctrl+"$1"; }
# clicks the field named "$1" and types "$2" into it
fill() { click_name "$1" text; xdotool type --delay 20 "$2"; }
form_closed() { wait_no_window "Send Mail Demo"; }

# the record sheet, from the Share menu's key
keys e
wait_window "Send Mail Demo"
fill "De" "me@example.org"
fill "A" "friend@example.org, other@example.org"
shot sheet-form
click_name "Envoyer" "push button"
wait_file "$MAILDIR/001.json"
where "Votre message a bien été envoyé." label
shot sheet-sent
click_name "Fermer" "push button"
form_closed

# the problem report, from the Report submenu's key
keys k
wait_window "Send Mail Demo"
fill "Votre nom" "Doe"
fill "Votre prénom" "Jane"
fill "Votre adresse email" "jane@example.org"
fill "Veuillez faire un descriptif complet du problème. Merci !" "The list goes blank."
shot problem-form
click_name "Envoyer" "push button"
shot problem-sending
wait_file "$MAILDIR/002.json"
where "Merci !" label
shot problem-thanks
click_name "Fermer" "push button"
form_closed

# the update report: sent on its own 5 seconds after it opens
keys j
wait_window "Send Mail Demo"
shot update-sending
wait_file "$MAILDIR/003.json"
where "~Merci d'avoir pris un peu de votre temps pour corriger la base" label
shot update-thanks
click_name "Fermer" "push button"
form_closed

# the submission, from the toolbar
click_name "Soumettre Freeware" "push button"
wait_window "Soumettre un freeware"
where "Déplacez l'application ici" label
shot submit-drop
stop_program
echo "ok"
INNER
chmod +x "$WORK/drive.sh"
run_in_xvfb "$WORK/drive.sh" || exit 1

check() { # file python-expression
    /usr/bin/python3 -c "import json,sys; m=json.load(open('$MAILDIR/$1.json')); sys.exit(0 if ($2) else 1)" \
        || { echo "message $1 fails: $2"; cat "$MAILDIR/$1.json"; exit 1; }
}
check 001 "m['from']=='me@example.org' and m['rcpt_tos']==['friend@example.org','other@example.org'] and m['subject'].startswith('Fiche Technique Lunavelt - ') and '.style3 {' in m['html'] and len(m['x_mailer'])==1"
check 002 "m['from']=='jane@example.org' and m['subject']=='Problème(s) signalé pour Lunavelt ' and m['plain'].startswith('The list goes blank.') and m['html']=='-----Doe-----Jane-----jane@example.org-----The list goes blank.'"
check 003 "m['subject']=='Mise à jour signalée ! (Lunavelt)' and m['html'].startswith('Nom du logiciel : ')"
echo "ok"
