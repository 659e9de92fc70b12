# Shared by the end-to-end scripts, sourced inside their Xvfb session.

# Starts the program "$1" in the background (its output in $WORK/out.log) and waits for its
# main window to be mapped; sets PID, WIN and the window's X, Y, WIDTH and HEIGHT.
start_program() {
    "$1" > "$WORK/out.log" 2>&1 &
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
    eval "$(xdotool getwindowgeometry --shell "$WIN")"
}

stop_program() {
    kill $PID 2>/dev/null
    wait $PID 2>/dev/null
}

# Share of the pixels of a region (w h x y, in the window) that pass an fx test.
share() {
    import -window root -crop "$1x$2+$((X + $3))+$((Y + $4))" "$WORK/part.png"
    convert "$WORK/part.png" -fx "$5" -colorspace Gray -format "%[fx:mean]" info:
}

# The list below its first row: 0 when it holds at most one row.
list_ink() { share 185 270 5 125 "intensity < 0.9"; }

# Clicks into the toolbar's search field, the last item of the toolbar, under the menu bar.
click_search_field() {
    xdotool mousemove --window "$WIN" $((WIDTH - 85)) 36 click 1
    sleep 0.3
}

# Runs the script "$1" under an Xvfb of its own, with HOME in $WORK/home and the maker's server a
# stub that has nothing newer. The X server picks a free display and names it (-displayfd), so parallel runs never
# race for one; the script runs inside its own D-Bus session, whose daemon ends with it.
run_in_xvfb() {
    : > "$WORK/display"
    Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp 3>"$WORK/display" >"$WORK/xvfb.log" 2>&1 &
    XVFB=$!
    i=0
    while ! grep -q '[0-9]' "$WORK/display" && kill -0 $XVFB 2>/dev/null && [ $i -lt 300 ]; do
        sleep 0.1
        i=$((i + 1))
    done
    DISPLAY_NUMBER=$(head -n 1 "$WORK/display")
    if [ -z "$DISPLAY_NUMBER" ]; then
        echo "Xvfb did not start"; cat "$WORK/xvfb.log"; kill $XVFB 2>/dev/null; return 1
    fi
    start_stub_site || { kill $XVFB 2>/dev/null; return 1; }
    status=0
    env -u QT_QPA_PLATFORM -u DBUS_SESSION_BUS_ADDRESS DISPLAY=":$DISPLAY_NUMBER" \
        LUNAVELT_WEB_SERVER="http://127.0.0.1:$STUB_PORT" HOME="$WORK/home" \
        XDG_CONFIG_HOME="$WORK/home/.config" WORK="$WORK" E2E_LIB="$E2E_LIB" E2E_SHOTS="${E2E_SHOTS:-}" \
        dbus-run-session -- "$1" || status=$?
    kill $XVFB $STUB 2>/dev/null
    wait $XVFB $STUB 2>/dev/null
    return $status
}

# The maker's web server when nothing is newer: the program's version file holds this build's
# version, so the start-up check ends unseen (a failed one would show its window over the
# main one); nothing else is there. Sets STUB and STUB_PORT.
start_stub_site() {
    mkdir -p "$WORK/stub/Download/Updates/TallowmarchLunavelt"
    printf '120' > "$WORK/stub/Download/Updates/TallowmarchLunavelt/versionf.txt"
    (cd "$WORK/stub" && exec /usr/bin/python3 -u -m http.server --bind 127.0.0.1 0 > "$WORK/stub.log" 2>&1) &
    STUB=$!
    STUB_PORT=""
    i=0
    while [ $i -lt 50 ] && [ -z "$STUB_PORT" ]; do
        STUB_PORT=$(sed -n 's/.* port \([0-9][0-9]*\).*/\1/p' "$WORK/stub.log" | head -1)
        sleep 0.1
        i=$((i + 1))
    done
    [ -n "$STUB_PORT" ] || { echo "the stub web server did not start"; cat "$WORK/stub.log"; kill $STUB; return 1; }
}

# French settings without the launch check.
write_french_settings() {
    mkdir -p "$WORK/home/.config"
    printf '\010noupdate\006French\000' > "$WORK/home/.config/com.tallowmarch.checkpref.plist"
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
    PORT=""
    i=0
    while [ $i -lt 50 ] && [ -z "$PORT" ]; do
        PORT=$(sed -n 's/.* port \([0-9][0-9]*\).*/\1/p' "$WORK/site.log" | head -1)
        sleep 0.1
        i=$((i + 1))
    done
    [ -n "$PORT" ] || { echo "the web server did not start"; cat "$WORK/site.log"; exit 1; }
}
