#!/bin/sh
# Runs the real program under Xvfb against aiosmtpd on 127.0.0.1: opens the record sheet mail
# (Ctrl+E), the problem report (Ctrl+K) and the update report (Ctrl+J) from the menus' keys and
# the submission window from the toolbar, types into the forms with real key presses, sends,
# and checks each message the server took. Leaves screenshots in $E2E_SHOTS.
set -u
BIN="$1"
E2E_LIB="$(cd "$(dirname "$0")" && pwd)/lib.sh"
. "$E2E_LIB"
SMTP_SCRIPT="$(cd "$(dirname "$0")/../mail" && pwd)/smtp_server.py"
work_with_bundle_copy "$BIN"

# the server lives as long as its stdin: a fifo held open by this script
mkfifo "$WORK/smtp.in"
/usr/bin/python3 -u "$SMTP_SCRIPT" --out "$WORK/mail" --auth noreply@tallowmarch.example e2e-pass --auth-optional \
    < "$WORK/smtp.in" > "$WORK/smtp.log" 2>&1 &
SERVER=$!
exec 3> "$WORK/smtp.in"
PORT=""
i=0
while [ $i -lt 100 ] && [ -z "$PORT" ]; do
    PORT=$(sed -n 's/^PORT \([0-9][0-9]*\).*/\1/p' "$WORK/smtp.log" | head -1)
    sleep 0.1
    i=$((i + 1))
done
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
shot() { [ -n "${E2E_SHOTS:-}" ] && import -window root "$E2E_SHOTS/mail-$1.png"; }
# waits for a visible window of that title; sets FORM
find_form() {
    FORM=""
    i=0
    while [ $i -lt 50 ] && [ -z "$FORM" ]; do
        FORM=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1)
        [ -z "$FORM" ] && sleep 0.2
        i=$((i + 1))
    done
    [ -n "$FORM" ] || { echo "no window \"$1\""; cat "$WORK/out.log"; stop_program; exit 1; }
    sleep 0.5
}
click_in() { xdotool mousemove --window "$FORM" "$1" "$2" click 1; sleep 0.3; }
wait_mail() {
    i=0
    while [ $i -lt 100 ] && [ ! -f "$MAILDIR/$1.json" ]; do sleep 0.2; i=$((i + 1)); done
    [ -f "$MAILDIR/$1.json" ] || { echo "message $1 never arrived"; cat "$WORK/out.log"; stop_program; exit 1; }
}

# the record sheet, from the Share menu's key
xdotool mousemove --window "$WIN" 400 300 click 1
xdotool key ctrl+e
find_form "Send Mail Demo"
click_in 150 34
xdotool type --delay 40 "me@example.org"
click_in 150 70
xdotool type --delay 40 "friend@example.org, other@example.org"
shot sheet-form
click_in 476 170
wait_mail 001
sleep 0.5
shot sheet-sent
click_in 267 140
sleep 0.5

# the problem report, from the Report submenu's key
xdotool mousemove --window "$WIN" 400 300 click 1
xdotool key ctrl+k
find_form "Send Mail Demo"
click_in 250 78
xdotool type --delay 40 "Doe"
click_in 250 117
xdotool type --delay 40 "Jane"
click_in 250 152
xdotool type --delay 40 "jane@example.org"
click_in 200 300
xdotool type --delay 20 "The list goes blank."
shot problem-form
click_in 477 527
sleep 0.5
shot problem-sending
wait_mail 002
sleep 0.5
shot problem-thanks
click_in 268 196
sleep 0.5

# the update report: sent on its own 5 seconds after it opens
xdotool mousemove --window "$WIN" 400 300 click 1
xdotool key ctrl+j
find_form "Send Mail Demo"
shot update-sending
wait_mail 003
sleep 0.5
shot update-thanks
click_in 265 144
sleep 0.5

# the submission, from the toolbar's first button
xdotool mousemove --window "$WIN" 187 45 click 1
find_form "Soumettre un freeware"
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
