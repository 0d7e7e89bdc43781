#!/bin/sh
# A quarter-second Escape while frames are slow still quits. Mesa's softpipe
# rasteriser (one thread, no JIT) draws the full-screen show at 1920x1080 in
# two to three seconds a frame, so the key goes down and up while a frame is
# drawn and both messages wait for the next drain of the queue: the press
# must be latched to be seen.
. "$(dirname "$0")/lib.sh"
start_x 1920x1080
start_app SDL_AUDIODRIVER=dummy LIBGL_ALWAYS_SOFTWARE=1 GALLIUM_DRIVER=softpipe -- --fullscreen
id=$(wait_window escapement 1920x1080) || fail "no full-screen window"
sleep 6                           # into the titles, where a frame takes the longest
shot "$OUT/slow.png"

start=$(date +%s%N)
press Escape
wait_exit 30
[ "$code" = "0" ] || fail "a 0.25-s Escape during a slow frame was lost (exit: $code)"
echo "ok: ended $((($(date +%s%N) - start) / 1000000)) ms after a 0.25-s Escape ($OUT)"
