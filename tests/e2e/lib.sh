# Helpers for the end-to-end tests: a private X server, the intro started as
# a person would, keys through the X test extension, screenshots as PNG.
# Sourced by the test scripts; $BUILD is the build tree, $OUT a scratch dir.

set -u
: "${BUILD:?}"
OUT="${OUT:-$(mktemp -d)}"
mkdir -p "$OUT"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# start_x WIDTHxHEIGHT: a private Xvfb on a free display number.
start_x() {
    size="${1:-1280x800}"
    for n in $(seq 90 140); do
        [ -e "/tmp/.X$n-lock" ] && continue
        Xvfb ":$n" -screen 0 "${size}x24" -nolisten tcp >"$OUT/xvfb.log" 2>&1 &
        XVFB_PID=$!
        export DISPLAY=":$n"
        for _ in $(seq 50); do
            xdpyinfo >/dev/null 2>&1 && return 0
            kill -0 "$XVFB_PID" 2>/dev/null || break
            sleep 0.1
        done
    done
    fail "no X server could be started"
}

stop_x() {
    [ -n "${APP_PID:-}" ] && kill "$APP_PID" 2>/dev/null
    [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null
    wait 2>/dev/null
}
trap stop_x EXIT

# start_app ENV...: the intro in the background, output to $OUT/app.log.
start_app() {
    env "$@" "$BUILD/escapement" >"$OUT/app.log" 2>&1 &
    APP_PID=$!
}

# windows NAME: ids and sizes ("ID WxH") of the mapped top-level windows with
# that name, newest last. (The names are UTF-8 properties, which xwininfo
# reads and xdotool's name search does not.)
windows() {
    xwininfo -root -children 2>/dev/null | grep "\"$1\"" | while read -r id rest; do
        xwininfo -id "$id" 2>/dev/null | grep -q "IsViewable" && \
            echo "$id $(xwininfo -id "$id" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w "x" h}')"
    done
}

# wait_window NAME [SIZE]: waits for a mapped window with that name (and size,
# if given) and prints its id.
wait_window() {
    for _ in $(seq 100); do
        line=$(windows "$1" | { if [ -n "${2:-}" ]; then grep " $2\$"; else cat; fi; } | tail -n 1)
        [ -n "$line" ] && { echo "${line%% *}"; return 0; }
        sleep 0.1
    done
    return 1
}

# press KEY: gives the newest window of the intro the focus and presses the key.
press() {
    id=$(windows escapement | tail -n 1)
    id="${id%% *}"
    [ -n "$id" ] && xdotool windowfocus --sync "$id" 2>/dev/null
    xdotool key "$1"
}

# shot FILE.png: the whole screen as a PNG.
shot() {
    import -window root "$1" 2>/dev/null || xwd -root -silent | convert xwd:- "$1"
}

# wait_exit SECONDS: waits for the intro to end and sets $code to its exit
# code, or to "timeout". (Not in a subshell: only this shell can wait for it.)
wait_exit() {
    code=timeout
    for _ in $(seq $(($1 * 10))); do
        if ! kill -0 "$APP_PID" 2>/dev/null; then
            wait "$APP_PID"
            code=$?
            APP_PID=""
            return 0
        fi
        sleep 0.1
    done
}
