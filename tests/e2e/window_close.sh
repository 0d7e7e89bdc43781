#!/bin/sh
# Closing the window ends the intro with 0; "Yes" gives a screen-sized window.
. "$(dirname "$0")/lib.sh"
start_x 1024x640
start_app SDL_AUDIODRIVER=dummy
wait_question
sleep 0.5
press Escape
sleep 2
id=$(wait_window escapement) || fail "no window"
"$BUILD/x11close" "$id"
wait_exit 10
[ "$code" = "0" ] || fail "exit code $code after closing the window"

start_app SDL_AUDIODRIVER=dummy
wait_question
sleep 0.5
press Return                       # "Yes": full screen
sleep 2
id=$(wait_window escapement) || fail "no full-screen window"
geometry=$(windows escapement | grep "^$id " | cut -d" " -f2)
[ "$geometry" = "1024x640" ] || fail "full-screen window is $geometry, not 1024x640"
shot "$OUT/fullscreen.png"
press Escape
wait_exit 10
[ "$code" = "0" ] || fail "exit code $code after Escape in full screen"
echo "ok: close and full screen ($OUT)"
