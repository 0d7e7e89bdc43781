#!/bin/sh
# Starts that nobody attends, on a bare X server (no window manager):
# - with a display-mode option, a failed start is its one line and exit 1 at
#   once, with no box; without one, the error box is shown as before;
# - the start-up question takes the keyboard as it appears: Y, N, Return and
#   Escape answer it with the pointer elsewhere and no click;
# - with no sound device the song never starts and the one line names
#   --no-sound; with --no-sound the show runs on its own clock all the same.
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

# No sound device (SDL can open no audio driver of that name). Each run is
# looked at after 22 s: the song's show is in its logo section by then, far
# brighter than the first title, which is all a show without its song shows.
brightness_at_22s() { # OPTIONS...
    start_app SDL_AUDIODRIVER=none-such -- --windowed "$@"
    id=$(wait_window escapement 800x500) || fail "no window ($*)"
    sleep 22
    shot "$OUT/sound$*.png"
    press Escape
    wait_exit 10
    [ "$code" = "0" ] || fail "exit $code after Escape ($*)"
    convert "$OUT/sound$*.png" -crop 800x500+112+70 -colorspace gray -format '%[fx:round(mean*255)]' info:
}
silent=$(brightness_at_22s)
grep -q -- "--no-sound" "$OUT/app.err" || fail "no line naming --no-sound without a sound device: $(cat "$OUT/app.err")"
[ "$(wc -l <"$OUT/app.err")" = "1" ] || fail "more than one line without a sound device: $(cat "$OUT/app.err")"
echo "ok: no sound device: $(cat "$OUT/app.err")"
[ "$silent" -lt 20 ] || fail "without a sound device the show moved on (brightness $silent at 22 s)"
shown=$(brightness_at_22s --no-sound)
[ -s "$OUT/app.err" ] && fail "--no-sound printed: $(cat "$OUT/app.err")"
[ "$shown" -gt 30 ] || fail "--no-sound: the show did not move on (brightness $shown at 22 s, $silent without)"
echo "ok: at 22 s the show's brightness is $shown with --no-sound and $silent without ($OUT)"
