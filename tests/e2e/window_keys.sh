#!/bin/sh
# The intro as a person uses it: answer the question with a key, toggle the
# debug overlay, the wireframe and the statistics reset, quit with Escape.
. "$(dirname "$0")/lib.sh"
start_x 1280x800
start_app SDL_AUDIODRIVER=dummy

wait_question
sleep 0.5
press Escape                       # "No": windowed
sleep 2
id=$(wait_window escapement) || fail "no window"
geometry=$(windows escapement | grep "^$id " | cut -d" " -f2)
[ "$geometry" = "800x500" ] || fail "window is $geometry, not 800x500"

shot "$OUT/before.png"
# The overlay's eight lines sit in the top-left corner of the window; the
# window is centred on the 1280x800 screen at (240, 150).
lit() { convert "$1" -crop 200x110+240+150 -colorspace gray -threshold 15% -format '%[fx:round(mean*w*h)]' info:; }
before=$(lit "$OUT/before.png")
press F1
after=0
for _ in $(seq 20); do          # frames are slow on a loaded software renderer
    sleep 0.5
    shot "$OUT/overlay.png"
    after=$(lit "$OUT/overlay.png")
    [ "$after" -gt $((before + 300)) ] && break
done
echo "lit pixels in the overlay corner: before $before, with F1 $after"
[ "$after" -gt $((before + 300)) ] || fail "no debug text after F1"

press F3
sleep 0.3
press Return
sleep 0.3
start=$(date +%s%N)
press Escape
wait_exit 5
took=$((($(date +%s%N) - start) / 1000000))
[ "$code" = "0" ] || fail "exit code $code after Escape"
echo "ended $took ms after Escape"
echo "ok: overlay shown, Escape ends with 0 ($OUT)"
