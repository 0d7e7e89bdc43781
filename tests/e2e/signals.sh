#!/bin/sh
# SIGTERM or SIGINT while the start-up question is shown ends the intro and
# the question's window with it, with the process that shows that window
# (SDL shows its boxes from a child process of its own). While the show runs,
# the same signals close the window and end the intro by the signal.
. "$(dirname "$0")/lib.sh"
start_x 1024x640

for signal in TERM INT; do
    [ "$signal" = TERM ] && number=15
    [ "$signal" = INT ] && number=2
    start_app SDL_AUDIODRIVER=dummy
    wait_question
    children=$(ps -o pid= --ppid "$APP_PID" | tr -d ' ')
    [ -n "$children" ] || fail "the question has no process of its own (so nothing to check)"
    kill -s "$signal" "$APP_PID"
    wait_exit 5
    [ "$code" = "$((128 + number))" ] || fail "exit $code after SIG$signal during the question"
    for _ in $(seq 50); do
        left=""
        for child in $children; do kill -0 "$child" 2>/dev/null && left="$left $child"; done
        [ -z "$left" ] && [ -z "$(windows escapement)" ] && break
        sleep 0.1
    done
    [ -z "$left" ] || fail "SIG$signal during the question left process$left running"
    [ -z "$(windows escapement)" ] || fail "SIG$signal during the question left the window: $(windows escapement)"
    echo "ok: SIG$signal during the question ends the intro and its question (exit $code)"

    start_app SDL_AUDIODRIVER=dummy -- --windowed
    wait_window escapement 800x500 >/dev/null || fail "no window"
    sleep 1
    kill -s "$signal" "$APP_PID"
    wait_exit 5
    [ "$code" = "$((128 + number))" ] || fail "exit $code after SIG$signal during the show"
    [ -z "$(windows escapement)" ] || fail "SIG$signal during the show left the window"
    [ -s "$OUT/app.err" ] && fail "SIG$signal during the show printed: $(cat "$OUT/app.err")"
    echo "ok: SIG$signal during the show closes the window (exit $code)"
done
echo "ok: nothing is left behind ($OUT)"
