#!/bin/sh
# The intro's song through SDL's disk audio driver (what it plays goes to a
# file at the pace of a sound card) while the machine is kept busy: two
# busy loops per core for 20 seconds, from the answer to the question on.
# The file must hold the song from its start in order, as the offline
# renderer makes it, with no gap longer than one 884-frame block.
# Run as root, the test first gives up raising priorities, as a user's
# program cannot raise them: the threads run at the priority the busy loops
# have.
if [ "$(id -u)" = 0 ] && [ -z "${AUDIO_UNDER_LOAD_UNPRIVILEGED:-}" ] &&
    setpriv --bounding-set -sys_nice -- true 2>/dev/null; then
    AUDIO_UNDER_LOAD_UNPRIVILEGED=1 exec setpriv --bounding-set -sys_nice -- sh "$0" "$@"
fi
. "$(dirname "$0")/lib.sh"
: "${SONG:?}"
start_x 1280x800
rm -f "$OUT/sdlaudio.raw"
start_app SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$OUT/sdlaudio.raw"
wait_question
cores=$(nproc 2>/dev/null || echo 2)
hogs=""
for _ in $(seq $((2 * cores))); do
    timeout 20 sh -c 'while :; do :; done' &
    hogs="$hogs $!"
done
trap 'kill $hogs 2>/dev/null; stop_x' EXIT
sleep 0.5
press Escape
sleep 20
wait $hogs 2>/dev/null
press Escape
wait_exit 20
[ "$code" = "0" ] || fail "exit code $code after Escape"
"$BUILD/xmrender" --quiet --rules intro --seconds 40 "$SONG" "$OUT/reference.wav" || fail "xmrender failed"
python3 "$(dirname "$0")/compare_audio.py" --max-gap 884 --min-seconds 10 "$OUT/sdlaudio.raw" "$OUT/reference.wav" ||
    fail "the audio under load is not the song"
echo "ok: under a load of $((2 * cores)) busy loops the intro played its song in order ($OUT)"
