# Helpers for the end-to-end tests: a private X server, the intro started as
# a person would, keys through the X test extension, screenshots as PNG.
# Sourced by the test scripts; $BUILD is the build tree, $OUT a scratch dir.

set -u
: "${BUILD:?}"
OUT="${OUT:-$(mktemp -d)}"
mkdir -p "$OUT"

fail() {
    echo "FAIL: $*" >&2
    [ -f "$OUT/app.log" ] && sed 's/^/  intro: /' "$OUT/app.log" >&2
    [ -f "$OUT/app.err" ] && sed 's/^/  intro (stderr): /' "$OUT/app.err" >&2
    echo "  windows: $(windows escapement | tr '\n' ' ')" >&2
    exit 1
}

# start_x WIDTHxHEIGHT [XVFB OPTIONS...]: a private Xvfb; it picks a free
# display number itself, so tests running side by side never share a server.
start_x() {
    size="${1:-1280x800}"
    [ $# -gt 0 ] && shift
    rm -f "$OUT/display"
    # -noreset: the server would reset whenever its last client leaves, and
    # refuse the next one meanwhile; the tests start the intro several times.
    Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset "$@" 3>"$OUT/display" >"$OUT/xvfb.log" 2>&1 &
    XVFB_PID=$!
    for _ in $(seq 100); do
        n=$(cat "$OUT/display" 2>/dev/null)
        if [ -n "$n" ]; then
            export DISPLAY=":$n"
            xdpyinfo >/dev/null 2>&1 && return 0
        fi
        kill -0 "$XVFB_PID" 2>/dev/null || break
        sleep 0.1
    done
    fail "no X server could be started"
}

stop_x() {
    [ -n "${APP_PID:-}" ] && kill "$APP_PID" 2>/dev/null
    [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null
    wait 2>/dev/null
    APP_PID=""
    XVFB_PID=""
}
trap stop_x EXIT

# start_app [ENV...] [-- OPTIONS...]: the intro in the background, standard
# output to $OUT/app.log, standard error to $OUT/app.err. SIGINT is put back
# to its default first, as a shell's background jobs start with it ignored
# (and so are SIGPIPE and SIGXFSZ, which Python ignores).
start_app() {
    app_env="SDL_VIDEODRIVER=x11"
    while [ $# -gt 0 ] && [ "$1" != "--" ]; do app_env="$app_env $1"; shift; done
    [ "${1:-}" = "--" ] && shift
    # shellcheck disable=SC2086
    env $app_env python3 -c 'import os, signal, sys
for s in (signal.SIGINT, signal.SIGPIPE, signal.SIGXFSZ):
    signal.signal(s, signal.SIG_DFL)
os.execv(sys.argv[1], sys.argv[1:])' "$BUILD/escapement" "$@" >"$OUT/app.log" 2>"$OUT/app.err" &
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

# wait_question: waits for the intro's start-up question, a small box with
# the window's title (not the 800x500 window itself).
wait_question() {
    for _ in $(seq 100); do
        line=$(windows escapement | awk '{ split($2, s, "x"); if (s[1] < 600) print }' | tail -n 1)
        [ -n "$line" ] && return 0
        grep -q "no message box" "$OUT/app.err" 2>/dev/null && fail "the question could not be shown"
        sleep 0.1
    done
    fail "the question did not appear"
}

# press KEY: gives the newest window of the intro the focus and presses the
# key, holding it a quarter of a second as a person does. (The intro drains
# all waiting messages before each frame, so a key that goes down and up
# within one frame is never seen; on a loaded software renderer a frame can
# take longer than a quick tap.)
press() {
    id=$(windows escapement | tail -n 1)
    id="${id%% *}"
    [ -n "$id" ] && xdotool windowfocus --sync "$id" 2>/dev/null
    xdotool keydown "$1"
    sleep 0.25
    xdotool keyup "$1"
}

# shot FILE.png: the whole screen as a PNG.
shot() {
    import -window root "$1" 2>/dev/null || xwd -root -silent | convert xwd:- "$1"
}

# no_question_until SIZE: fails if a start-up question (a small window named
# escapement) shows before the intro's window of that size is up.
no_question_until() {
    for _ in $(seq 100); do
        small=$(windows escapement | awk '{ split($2, s, "x"); if (s[1] < 600) print }')
        [ -n "$small" ] && fail "a question was shown ($small)"
        windows escapement | grep -q " $1\$" && return 0
        sleep 0.1
    done
    fail "no $1 window"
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
