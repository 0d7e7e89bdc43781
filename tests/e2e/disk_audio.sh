#!/bin/sh
# The intro with SDL's disk audio driver, which writes what it plays to a
# file at the pace of a sound card: answer the question, eight seconds of
# show, Escape. The file must hold the song from its start, exactly as the
# offline renderer makes it, with no gap and no repeated block.
. "$(dirname "$0")/lib.sh"
: "${SONG:?}"
start_x 1280x800
rm -f "$OUT/sdlaudio.raw"
start_app SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$OUT/sdlaudio.raw"
wait_question
sleep 0.5
press Escape
wait_window escapement 800x500 >/dev/null || fail "no window"
sleep 8
press Escape
wait_exit 10
[ "$code" = "0" ] || fail "exit code $code after Escape"
"$BUILD/xmrender" --quiet --rules intro --seconds 10 "$SONG" "$OUT/reference.wav" || fail "xmrender failed"
python3 "$(dirname "$0")/compare_audio.py" --no-gaps "$OUT/sdlaudio.raw" "$OUT/reference.wav" ||
    fail "the audio is not the song"
echo "ok: the intro played its song ($OUT)"
