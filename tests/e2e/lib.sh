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

# wait_window NAME: the id of the first visible window with that name.
wait_window() {
    for _ in $(seq 100); do
        id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | tail -n 1)
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.1
    done
    return 1
}

# press KEY: focus the newest visible window of the intro and press the key.
press() {
    id=$(xdotool search --onlyvisible --name '^escapement$' 2>/dev/null | tail -n 1)
    [ -n "$id" ] && xdotool windowfocus --sync "$id" 2>/dev/null
    xdotool key "$1"
}

# shot FILE.png: the whole screen as a PNG.
shot() {
    import -window root "$1" 2>/dev/null || xwd -root -silent | convert xwd:- "$1"
}

# wait_exit SECONDS: waits for the intro to end; prints its exit code.
wait_exit() {
    for _ in $(seq $(($1 * 10))); do
        if ! kill -0 "$APP_PID" 2>/dev/null; then
            wait "$APP_PID"
            code=$?
            APP_PID=""
            echo "$code"
            return 0
        fi
        sleep 0.1
    done
    echo timeout
}
