#!/bin/sh
# Starting the intro unattended and failing to start: --windowed and
# --fullscreen open their window with no question and a normal run says
# nothing; bad usage exits 2 with one line and opens nothing; --help and
# --version; and with no display or no GL, exit 1 with exactly one line on
# standard error and nothing else (no question, no helper program's noise).
. "$(dirname "$0")/lib.sh"
: "${SRC:?}"
start_x 1024x640

for mode in windowed:800x500 fullscreen:1024x640; do
    start_app SDL_AUDIODRIVER=dummy -- "--${mode%%:*}"
    no_question_until "${mode##*:}"
    sleep 1
    press Escape
    wait_exit 10
    [ "$code" = "0" ] || fail "exit code $code after Escape with --${mode%%:*}"
    [ -s "$OUT/app.log" ] || [ -s "$OUT/app.err" ] && fail "a normal run printed something with --${mode%%:*}"
    echo "ok: --${mode%%:*} gives ${mode##*:} with no question"
done

# Bad usage: exit 2, and one line on standard error: the reason, and where
# the usage is.
for args in "--bogus" "--windowed --fullscreen" "song.xm" "--fullscreen -x"; do
    # shellcheck disable=SC2086
    "$BUILD/escapement" $args >"$OUT/usage.out" 2>"$OUT/usage.err"
    status=$?
    [ "$status" = "2" ] || fail "exit $status for '$args'"
    [ "$(wc -l <"$OUT/usage.err")" = "1" ] || fail "not one line for '$args': $(cat "$OUT/usage.err")"
    grep -q "^escapement: .* (see --help)\$" "$OUT/usage.err" || fail "no reason for '$args': $(cat "$OUT/usage.err")"
    [ -s "$OUT/usage.out" ] && fail "'$args' printed on standard output"
    [ -z "$(windows escapement)" ] || fail "'$args' opened a window"
done
echo "ok: bad usage exits 2 with one line: $(cat "$OUT/usage.err")"

"$BUILD/escapement" --help >"$OUT/help.out" 2>"$OUT/help.err" || fail "--help exits $?"
for word in --windowed --fullscreen --help --version Escape F1 F2 F3 Return; do
    grep -q -- "$word" "$OUT/help.out" || fail "--help does not mention $word"
done
[ -s "$OUT/help.err" ] && fail "--help wrote to standard error"
version=$("$BUILD/escapement" --version) || fail "--version exits $?"
[ "$version" = "escapement $(cat "$SRC/VERSION")" ] || fail "--version says '$version'"
echo "ok: --help lists the options and keys; $version"

# cannot_start NAME "ENV..." "OPTIONS...": the intro run with that
# environment and those options exits 1 with one line on standard error,
# and prints nothing else. Where there is a display, the error box it also
# shows is answered with Return.
cannot_start() {
    # shellcheck disable=SC2086
    env $2 "$BUILD/escapement" $3 >"$OUT/fail.out" 2>"$OUT/fail.err" &
    APP_PID=$!
    for _ in $(seq 100); do
        kill -0 "$APP_PID" 2>/dev/null || break
        box=$(windows ERROR | tail -n 1)
        if [ -n "$box" ]; then
            shot "$OUT/error-box.png"
            xdotool windowfocus --sync "${box%% *}" 2>/dev/null
            xdotool key Return
        fi
        sleep 0.1
    done
    wait_exit 10
    [ "$code" = "1" ] || fail "$1: exit $code, not 1"
    [ "$(wc -l <"$OUT/fail.err")" = "1" ] || fail "$1: not one line on standard error: $(cat "$OUT/fail.err")"
    [ -s "$OUT/fail.out" ] && fail "$1: printed on standard output"
    echo "ok: $1: exit 1, $(cat "$OUT/fail.err")"
}
cannot_start "no display" "-u DISPLAY -u WAYLAND_DISPLAY" ""
grep -q "no display could be opened" "$OUT/fail.err" || fail "the line does not say no display could be opened"
cannot_start "no display, SDL asked for X11" "-u DISPLAY SDL_VIDEODRIVER=x11" "--fullscreen"
cannot_start "a display that is not there" "DISPLAY=:999" ""
grep -q "DISPLAY=:999" "$OUT/fail.err" || fail "the line does not name the display"

# An X server without GLX: no GL window can be made.
stop_x
start_x 1024x640 -extension GLX
cannot_start "no GLX, windowed" "SDL_VIDEODRIVER=x11" "--windowed"
cannot_start "no GLX, full screen" "SDL_VIDEODRIVER=x11" "--fullscreen"
[ -z "$(windows escapement)" ] || fail "a window stayed after the failed start"
echo "ok: every failed start exits 1 with one line ($OUT)"
