# Shared by the end-to-end scripts, sourced inside their Xvfb session. A script waits for what it
# must see (wait_until, wait_window, wait_no_window, wait_file, wait_line; where, at, box,
# text_of and wait_gone read the accessibility tree) and clicks controls by their accessible
# name (click_name). A fixed sleep is only for checking that nothing happens, with a comment
# saying what must not.

# Fails the script: says why, shows the program's output and ends the program if it runs.
fail() {
    echo "$1"
    [ -f "$WORK/out.log" ] && cat "$WORK/out.log"
    [ -n "${PID:-}" ] && kill "$PID" 2>/dev/null
    exit 1
}

# Ends a script that cannot run here for want of "$1" as skipped: ctest reports the exit code 77
# as skipped (SKIP_RETURN_CODE), not passed. Where every dependency is installed (CI sets
# LUNAVELT_E2E_NO_SKIP), a script that cannot run fails instead.
skip() {
    if [ -n "${LUNAVELT_E2E_NO_SKIP:-}" ]; then
        echo "cannot run without $1, which LUNAVELT_E2E_NO_SKIP says is installed"
        exit 1
    fi
    echo "SKIP: no $1"
    exit 77
}

# Skips the script unless the accessibility reader (a11y.py) can run: it finds every control.
need_a11y() {
    /usr/bin/python3 -c 'import gi; gi.require_version("Atspi", "2.0")' 2>/dev/null && \
        [ -x /usr/libexec/at-spi-bus-launcher ] || skip "AT-SPI (python3-gi, at-spi2-core)"
}

# Runs the command "$2..." every 50 ms until it succeeds, for at most "$1" seconds by the clock;
# fails when the time is up.
wait_until() {
    _until=$(($(date +%s) + $1))
    shift
    while ! "$@"; do
        [ "$(date +%s)" -lt "$_until" ] || return 1
        sleep 0.05
    done
}

# Waits for a mapped window whose title matches "$1" (a regular expression; up to "$2" seconds,
# 30 by default); sets W and its X, Y, WIDTH and HEIGHT.
wait_window() {
    W=""
    _found() { W=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1); [ -n "$W" ]; }
    wait_until "${2:-30}" _found "$1" || fail "no window named \"$1\""
    eval "$(xdotool getwindowgeometry --shell "$W")"
}

# Waits until no mapped window's title matches "$1" (up to "$2" seconds, 30 by default).
wait_no_window() {
    _none() { ! xdotool search --onlyvisible --name "$1" > /dev/null 2>&1; }
    wait_until "${2:-30}" _none "$1" || fail "the window \"$1\" stayed"
}

# Brings the window "$1" to the front and gives it the keyboard. xdotool's own wait for it has no
# end when the window never takes the focus, so it is bounded: what follows then fails on what
# it does not find.
activate() { timeout 10 xdotool windowactivate --sync "$1" > /dev/null 2>&1 || true; }

# Gives the window "$1" the keyboard focus, bounded like activate.
focus() { timeout 10 xdotool windowfocus --sync "$1" > /dev/null 2>&1 || true; }

# Waits for a file to exist (up to "$2" seconds, 30 by default).
wait_file() {
    wait_until "${2:-30}" test -e "$1" || fail "no file $1"
}

# Waits for a line matching the pattern "$2" in the file "$1" (up to "$3" seconds, 30 by default).
wait_line() {
    wait_until "${3:-30}" grep -q -- "$2" "$1" 2>/dev/null || fail "no line \"$2\" in $1"
}

# The accessibility tree, read by one a11y.py for the whole session (see its usage): a11y_start
# starts it before the program; it starts the accessibility bus, which the program joins.
a11y_start() {
    rm -f "$WORK/a11y.in" "$WORK/a11y.out"
    mkfifo "$WORK/a11y.in" "$WORK/a11y.out"
    /usr/bin/python3 -W ignore "$(dirname "$E2E_LIB")/a11y.py" serve "$WORK/a11y.in" "$WORK/a11y.out" \
        2> "$WORK/a11y.log" &
    exec 7> "$WORK/a11y.in" 8< "$WORK/a11y.out"
}

# One command to a11y.py (fields as arguments); its answer in A11Y, fails if it does.
a11y() {
    _line=$(printf '%s\t' "$@")
    printf '%s\n' "${_line%?}" >&7
    read -r _status A11Y <&8 || fail "the accessibility reader went away: $(cat "$WORK/a11y.log")"
    [ "$_status" = 0 ] || fail "$A11Y"
}

# Waits for a showing control named "$1" (role "$2" if given, up to "$3" seconds); sets its
# centre on the screen in AX and AY.
where() {
    a11y where "$1" "${2:-}" "${3:-}"
    AX=${A11Y% *}
    AY=${A11Y#* }
}

# The centre of the showing control named "$1" (role "$2" if given, up to "$3" seconds) in AX and
# AY, whatever lies over it.
at() {
    a11y at "$1" "${2:-}" "${3:-}"
    AX=${A11Y% *}
    AY=${A11Y#* }
}

# The place of the showing control named "$1" (role "$2" if given, up to "$3" seconds) on the
# screen in BX, BY, BW and BH.
box() {
    a11y box "$1" "${2:-}" "${3:-}"
    set -- $A11Y
    BX=$1 BY=$2 BW=$3 BH=$4
}

# Clicks the centre of the showing control named "$1" (role "$2" if given).
click_name() {
    where "$@"
    xdotool mousemove "$AX" "$AY" click 1
}

# Waits until no showing control is named "$1" (role "$2" if given, up to "$3" seconds).
wait_gone() { a11y gone "$1" "${2:-}" "${3:-}"; }

# The text of the showing control named "$1" (role "$2" if given) in A11Y.
text_of() { a11y text "$1" "${2:-}" "${3:-}"; }

# Starts the program "$1" in the background (its output in $WORK/out.log) and waits for its
# main window to be mapped and its list drawn; sets PID, WIN and the window's X, Y, WIDTH and
# HEIGHT.
start_program() {
    a11y_start
    "$1" > "$WORK/out.log" 2>&1 &
    PID=$!
    wait_window "Tallowmarch Lunavelt"
    WIN=$W
    _drawn() { awk -v i="$(list_ink)" 'BEGIN { exit !(i > 0.01) }'; }
    wait_until 30 _drawn || fail "the list was never drawn"
}
stop_program() {
    kill $PID 2>/dev/null
    wait $PID 2>/dev/null
}

# Takes a picture of the screen for ink_in.
grab() { import -window root "miff:$WORK/screen.miff"; }

# Share of the pixels of a region (w h x y, in the window) of the last picture that pass an fx test.
ink_in() {
    convert "$WORK/screen.miff" -crop "$1x$2+$((X + $3))+$((Y + $4))" +repage -fx "$5" -colorspace Gray \
        -format "%[fx:mean]" info:
}

# The list below its first row: 0 when it holds at most one row.
list_ink() { grab && list_ink_in; }
list_ink_in() { ink_in 185 270 5 125 "intensity < 0.9"; }

# Clicks into the toolbar's search field.
click_search_field() {
    click_name "Rechercher un freeware" text
}

# Waits until the list below its first row is empty (up to "$1" seconds, 30 by default): the
# search narrowed it to at most one row.
wait_narrowed() {
    _narrow() { NARROW=$(list_ink); awk -v n="$NARROW" 'BEGIN { exit !(n < 0.0005) }'; }
    wait_until "${1:-30}" _narrow
}

# Runs the script "$1" under an Xvfb of its own, with HOME and the XDG settings, data and cache
# folders in $WORK/home (never the developer's: a start sweeps the cache) and the maker's server a
# stub that has nothing newer. The server picks a free display and names it (-displayfd), so parallel runs never
# race for one, and never resets (-noreset), so a client that connects while the last one leaves
# is not refused; the script runs inside its own D-Bus session, whose daemon ends with it, and
# the program always speaks to the accessibility bus, so the script finds controls by name.
run_in_xvfb() {
    : > "$WORK/display"
    Xvfb -displayfd 3 -noreset -screen 0 1280x900x24 -nolisten tcp 3>"$WORK/display" >"$WORK/xvfb.log" 2>&1 &
    XVFB=$!
    _named() { grep -q '[0-9]' "$WORK/display" || ! kill -0 $XVFB 2>/dev/null; }
    wait_until 30 _named
    DISPLAY_NUMBER=$(head -n 1 "$WORK/display")
    if [ -z "$DISPLAY_NUMBER" ]; then
        echo "Xvfb did not start"; cat "$WORK/xvfb.log"; kill $XVFB 2>/dev/null; return 1
    fi
    start_stub_site || { kill $XVFB 2>/dev/null; return 1; }
    status=0
    env -u QT_QPA_PLATFORM -u DBUS_SESSION_BUS_ADDRESS -u AT_SPI_BUS_ADDRESS DISPLAY=":$DISPLAY_NUMBER" \
        QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 \
        LUNAVELT_WEB_SERVER="http://127.0.0.1:$STUB_PORT" HOME="$WORK/home" \
        XDG_CONFIG_HOME="$WORK/home/.config" XDG_DATA_HOME="$WORK/home/.local/share" \
        XDG_CACHE_HOME="$WORK/home/.cache" WORK="$WORK" E2E_LIB="$E2E_LIB" E2E_SHOTS="${E2E_SHOTS:-}" \
        dbus-run-session -- "$1" || status=$?
    kill $XVFB $STUB 2>/dev/null
    wait $XVFB $STUB 2>/dev/null
    return $status
}

# The maker's web server when nothing is newer: the program's version file holds this build's
# version, so the start-up check ends unseen and offers nothing; nothing else is there. Sets
# STUB and STUB_PORT.
start_stub_site() {
    mkdir -p "$WORK/stub/Download/Updates/TallowmarchLunavelt"
    printf '120' > "$WORK/stub/Download/Updates/TallowmarchLunavelt/versionf.txt"
    (cd "$WORK/stub" && exec /usr/bin/python3 -u -m http.server --bind 127.0.0.1 0 > "$WORK/stub.log" 2>&1) &
    STUB=$!
    STUB_PORT=""
    _stub_port() {
        STUB_PORT=$(sed -n 's/.* port \([0-9][0-9]*\).*/\1/p' "$WORK/stub.log" | head -1)
        [ -n "$STUB_PORT" ]
    }
    wait_until 30 _stub_port
    [ -n "$STUB_PORT" ] || { echo "the stub web server did not start"; cat "$WORK/stub.log"; kill $STUB; return 1; }
}

# Writes the settings file of $WORK/home from the fields "$@" (launchCheck=, language=,
# downloadsFolder=), with the writer the C++ tests use; a field left out keeps its default.
write_settings() {
    mkdir -p "$WORK/home/.config"
    "${LUNAVELT_WRITE_SETTINGS:?the settings writer built with the tests}" \
        "$WORK/home/.config/com.tallowmarch.checkpref.plist" "$@"
}

# French settings without the launch check.
write_french_settings() {
    write_settings launchCheck=noupdate language=French
}

# Makes $WORK (removed on exit, with the background server whose pid is in $SERVER) and a copy
# of the bundle of the program "$1" in it, so the run changes nothing of the build; sets COPY.
work_with_bundle_copy() {
    WORK=$(mktemp -d)
    SERVER=""
    trap '[ -n "$SERVER" ] && kill "$SERVER" 2>/dev/null; rm -rf "$WORK"' EXIT
    APP=$(cd "$(dirname "$1")/../.." && pwd)
    cp -rL "$APP" "$WORK/Lunavelt.app" || { echo "cannot copy the bundle"; exit 1; }
    COPY="$WORK/Lunavelt.app/Contents/MacOS/$(basename "$1")"
}

# Serves the folder $WORK/site on 127.0.0.1 with Python's web server in the background; sets
# SERVER and PORT.
serve_site() {
    mkdir -p "$WORK/site"
    (cd "$WORK/site" && exec /usr/bin/python3 -u -m http.server --bind 127.0.0.1 0 > "$WORK/site.log" 2>&1) &
    SERVER=$!
    _listens() { PORT=$(sed -n 's/.* port \([0-9][0-9]*\).*/\1/p' "$WORK/site.log" | head -1); [ -n "$PORT" ]; }
    wait_until 30 _listens
    [ -n "$PORT" ] || { echo "the web server did not start"; cat "$WORK/site.log"; exit 1; }
}
