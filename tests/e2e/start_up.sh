#!/bin/sh
# Starts that nobody attends, on a bare X server (no window manager):
# - with a display-mode option, a failed start is its one line and exit 1 at
#   once, with no box; without one, the error box is shown as before;
# - the start-up question takes the keyboard as it appears: Y, N, Return and
#   Escape answer it with the pointer elsewhere and no click;
# - with no sound device the show runs on its own clock, as with --no-sound,
#   and one line says so; with --no-sound it says nothing.
. "$(dirname "$0")/lib.sh"

# An X server without GLX: no GL window can be made.
start_x 1024x640 -extension GLX
for option in --windowed --fullscreen; do
    start_app -- "$option"
    box=""
    for _ in $(seq 50); do
        [ -n "$(windows ERROR)" ] && box=yes
        kill -0 "$APP_PID" 2>/dev/null || break
        sleep 0.1
    done
    wait_exit 1
    [ -z "$box" ] || fail "$option: an error box was shown"
    [ "$code" = "1" ] || fail "$option: exit $code, not 1 within five seconds"
    [ "$(wc -l <"$OUT/app.err")" = "1" ] || fail "$option: not one line on standard error: $(cat "$OUT/app.err")"
    echo "ok: $option without GL: exit 1 at once, no box: $(cat "$OUT/app.err")"
done
start_app
wait_question
press Escape # "No": a window, which cannot be made
wait_window ERROR >/dev/null || fail "no error box without a mode option"
press Return
wait_exit 10
[ "$code" = "1" ] || fail "exit $code after the error box, not 1"
echo "ok: without a mode option the error box is shown"
stop_x

# The question's keyboard: the pointer in a corner, the keys sent to
# whatever has the focus.
start_x 1024x640
xdotool mousemove 0 0
for answer in n:800x500 y:1024x640 Return:1024x640 Escape:800x500; do
    key="${answer%%:*}"
    start_app SDL_AUDIODRIVER=dummy
    wait_question
    sleep 0.5
    xdotool keydown "$key"; sleep 0.1; xdotool keyup "$key"
    wait_window escapement "${answer##*:}" >/dev/null || fail "$key did not answer the question"
    sleep 0.5
    press Escape
    wait_exit 10
    [ "$code" = "0" ] || fail "exit $code after $key and Escape"
    echo "ok: $key answers the question with no click: ${answer##*:}"
done

# No sound server and no sound card: the show runs on its own clock all the
# same, and one line says so. Two frames are looked at: the first title at
# 3 s, and the logo section at 22 s, far brighter (a show held on its first
# title stays dark).
brightness() { # FILE.png
    convert "$1" -crop 800x500+112+70 -colorspace gray -format '%[fx:round(mean*255)]' info:
}
two_frames() { # NAME OPTIONS...
    name="$1"; shift
    start_app -- --windowed "$@"
    id=$(wait_window escapement 800x500) || fail "no window ($name)"
    sleep 3
    shot "$OUT/$name-3s.png"
    sleep 19
    shot "$OUT/$name-22s.png"
    press Escape
    wait_exit 10
    [ "$code" = "0" ] || fail "exit $code after Escape ($name)"
    early=$(brightness "$OUT/$name-3s.png")
    late=$(brightness "$OUT/$name-22s.png")
    cmp -s "$OUT/$name-3s.png" "$OUT/$name-22s.png" && fail "$name: the frames at 3 s and 22 s are the same"
    [ "$late" -gt 30 ] || fail "$name: the show did not move on (brightness $early at 3 s, $late at 22 s)"
    echo "ok: $name: brightness $early at 3 s, $late at 22 s"
}
unset SDL_AUDIODRIVER
export PULSE_SERVER="unix:$OUT/no-sound-server"
two_frames no-device
[ "$(wc -l <"$OUT/app.err")" = "1" ] || fail "not one line without a sound device: $(cat "$OUT/app.err")"
grep -q "no sound device.*runs silently" "$OUT/app.err" || fail "the line does not say the show runs silently: $(cat "$OUT/app.err")"
echo "ok: no sound device: $(cat "$OUT/app.err")"
two_frames no-sound --no-sound
[ -s "$OUT/app.err" ] && fail "--no-sound printed: $(cat "$OUT/app.err")"
echo "ok: the show runs without a sound device and with --no-sound ($OUT)"
