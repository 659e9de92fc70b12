#!/bin/sh
# What the web engine costs on a display (Xvfb, a D-Bus session of its own), page_show measuring:
#   idle        the help's page shown and left alone: wake-ups in 10 s, the engine's included
#   animations  pages of endless CSS animations, 15 s after they show: time on a processor
#   reader      a large page with and without a screen reader listening on the accessibility bus
#               (reader_listener.py): the window's longest gap and the program's peak memory
# usage: engine_cost.sh BUILD [idle|animations|reader]...   (all three by default)
# RUNS: runs of each case (default 1).
set -u
BUILD=$(cd "${1:?usage: engine_cost.sh BUILD [idle|animations|reader]...}" && pwd)
shift
[ $# -eq 0 ] && set -- idle animations reader
RUNS=${RUNS:-1}
HERE=$(cd "$(dirname "$0")" && pwd)
WORK=$(mktemp -d)
XPID=
cleanup() {
    [ -n "$XPID" ] && kill "$XPID" 2>/dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT

: >"$WORK/display"
Xvfb -displayfd 3 -noreset -screen 0 1280x1024x24 -nolisten tcp 3>"$WORK/display" >/dev/null 2>&1 &
XPID=$!
while ! grep -q '[0-9]' "$WORK/display"; do sleep 0.1; done
export DISPLAY=":$(head -n 1 "$WORK/display")"
export QT_QPA_PLATFORM=xcb
unset QT_LINUX_ACCESSIBILITY_ALWAYS_ON AT_SPI_BUS_ADDRESS

# page_show PAGE MODE [ENV...] in a D-Bus session of its own, with HOME in $WORK
run() {
    page=$1
    mode=$2
    shift 2
    rm -rf "$WORK/home"
    mkdir -p "$WORK/home"
    env HOME="$WORK/home" XDG_DATA_HOME="$WORK/home/.local/share" XDG_CACHE_HOME="$WORK/home/.cache" \
        XDG_CONFIG_HOME="$WORK/home/.config" XDG_RUNTIME_DIR="$WORK/home" "$@" \
        dbus-run-session -- timeout -s KILL 120 "$BUILD/bench/page_show" "$page" help "$mode" 2>/dev/null
}

# the same with a reader listening
with_reader() {
    cat >"$WORK/reader.sh" <<INNER
#!/bin/sh
rm -f "$WORK/ready"
/usr/bin/python3 -W ignore "$HERE/reader_listener.py" "$WORK/ready" "$WORK/heard" 2>"$WORK/reader.log" &
R=\$!
n=0
while [ ! -e "$WORK/ready" ] && [ \$n -lt 300 ]; do sleep 0.1; n=\$((n + 1)); done
timeout -s KILL 120 "$BUILD/bench/page_show" "\$@" help show 2>/dev/null
kill \$R
wait \$R
INNER
    chmod +x "$WORK/reader.sh"
    rm -rf "$WORK/home"
    mkdir -p "$WORK/home"
    env HOME="$WORK/home" XDG_DATA_HOME="$WORK/home/.local/share" XDG_CACHE_HOME="$WORK/home/.cache" \
        XDG_CONFIG_HOME="$WORK/home/.config" XDG_RUNTIME_DIR="$WORK/home" HOLD=10000 \
        dbus-run-session -- "$WORK/reader.sh" "$1" 2>/dev/null
    echo "   reader heard $(cat "$WORK/heard" 2>/dev/null || echo nothing): $(tail -n 2 "$WORK/reader.log")"
}

for case in "$@"; do
    i=0
    while [ $i -lt "$RUNS" ]; do
        i=$((i + 1))
        case $case in
        idle) run plain idle ;;
        animations)
            for p in anim5k anim50k animstyle; do run $p settle; done
            ;;
        reader)
            for p in pre1mb rowcells; do
                echo "no reader:"
                run $p show HOLD=10000
                echo "reader listening:"
                with_reader $p
            done
            ;;
        esac
    done
done
