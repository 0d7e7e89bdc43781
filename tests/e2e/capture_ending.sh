#!/bin/sh
# How escapement-capture's video opens and ends, at 160x100 and 10 frames a
# second: the notice card before the show; the default span ending where
# the song first reaches its position 28 (the page cycle starting over), as
# xmrender's positions of the same song say; the last two seconds faded to
# black and silence, each frame and each sample the unfaded one scaled; an
# explicit --fade on a --to span. The same at 48,000 Hz: the same pictures,
# and the sound the song rendered at that rate by the player library from
# its start, placed after the same silence. Then the same videos drawn by
# several workers: the same frames, sound and time stamps as one process
# gives, and no segment left behind.
. "$(dirname "$0")/lib.sh"
here=$(cd "$(dirname "$0")" && pwd)
start_x 1280x800
capture="$BUILD/escapement-capture"
rm -rf "$OUT/run"
mkdir -p "$OUT/run"
r="$OUT/run"

"$BUILD/xmrender" --quiet --rules intro --seconds 150 --positions "$r/positions.txt" "$SONG" "$r/song.wav" ||
    fail "xmrender could not render the song"
"$capture" --quiet --times 0.1,105,107.5 --out "$r/png" --size 160x100 --fps 10 >"$r/png.log" 2>&1 ||
    fail "the PNG capture failed: $(cat "$r/png.log")"
for t in 0.1 105 107.5; do
    ffmpeg -v error -y -i "$r/png/frame-$t.png" -f rawvideo -pix_fmt rgb24 "$r/png-$t.rgb"
done
for rate in 44100 48000; do
    "$capture" --quiet --video "$r/show-$rate.mkv" --notice --rate "$rate" --wav "$r/show-$rate.wav" --size 160x100 \
        --fps 10 >"$r/video.log" 2>&1 || fail "the video capture at $rate Hz failed: $(cat "$r/video.log")"
    [ "$(ffprobe -v error -select_streams a -show_entries stream=sample_rate -of csv=p=0 "$r/show-$rate.mkv")" = "$rate" ] ||
        fail "the video's sound is not at $rate Hz"
    ffmpeg -v error -y -i "$r/show-$rate.mkv" -f rawvideo -pix_fmt rgb24 "$r/video.rgb"
    ffmpeg -v error -y -i "$r/show-$rate.mkv" -map 0:a -f s16le "$r/video.pcm"
    python3 "$here/capture_ending.py" ending "$r" "$rate" || fail "the video's opening or ending at $rate Hz is wrong"
    mv "$r/video.rgb" "$r/video-$rate.rgb"
done
cmp -s "$r/video-44100.rgb" "$r/video-48000.rgb" || fail "the pictures at 48000 Hz differ from those at 44100 Hz"
# Each WAV file, the song from its start, is the player library's render of
# the song at that rate.
python3 "$here/capture_ending.py" library "$r" "$BUILD/music/libescapement-player.so" "$SONG" || fail "the sound is not the song rendered at its rate"

# With --to there is no fade unless asked for; --fade 0.5 fades the span's
# last five frames.
"$capture" --quiet --video "$r/to.mkv" --to 1 --fade 0.5 --size 160x100 --fps 10 >"$r/to.log" 2>&1 ||
    fail "the --to capture failed: $(cat "$r/to.log")"
ffmpeg -v error -y -i "$r/to.mkv" -f rawvideo -pix_fmt rgb24 "$r/to.rgb"
python3 "$here/capture_ending.py" fade "$r/to.rgb" || fail "--fade 0.5 on a --to span"

# Three and four workers: the whole default span (every section, the card
# and the fade) and a --to span whose first worker hears the song start.
same() { # FILE FILE: the same pictures, sound and packet times
    for f in "$1" "$2"; do
        ffmpeg -v error -y -i "$f" -f rawvideo -pix_fmt rgb24 "$f.rgb"
        ffmpeg -v error -y -i "$f" -map 0:a -f s16le "$f.pcm"
        ffprobe -v error -show_entries packet=stream_index,pts,duration -of csv=p=0 "$f" >"$f.times"
    done
    cmp -s "$1.rgb" "$2.rgb" || fail "$2's frames differ from $1's"
    cmp -s "$1.pcm" "$2.pcm" || fail "$2's sound differs from $1's"
    cmp -s "$1.times" "$2.times" || fail "$2's time stamps differ from $1's"
}
mkdir -p "$r/workers"
for rate in 44100 48000; do
    "$capture" --quiet --video "$r/workers/show-$rate.mkv" --notice --rate "$rate" --size 160x100 --fps 10 --workers 3 \
        >"$r/w.log" 2>&1 || fail "the capture by three workers at $rate Hz failed: $(cat "$r/w.log")"
    same "$r/show-$rate.mkv" "$r/workers/show-$rate.mkv"
done
"$capture" --quiet --video "$r/one.mkv" --to 3 --fade 1 --size 320x200 --fps 30 >"$r/w.log" 2>&1 ||
    fail "the --to capture failed: $(cat "$r/w.log")"
"$capture" --quiet --video "$r/workers/four.mkv" --to 3 --fade 1 --size 320x200 --fps 30 --workers 4 >"$r/w.log" 2>&1 ||
    fail "the capture by four workers failed: $(cat "$r/w.log")"
same "$r/one.mkv" "$r/workers/four.mkv"
"$capture" --quiet --video "$r/workers/four.mp4" --to 3 --size 320x200 --fps 30 --workers 4 >"$r/w.log" 2>&1 ||
    fail "the MP4 by four workers failed: $(cat "$r/w.log")"
probe() { ffprobe -v error -select_streams "$1" -count_packets -show_entries "stream=$2" -of csv=p=0 "$3"; }
[ "$(probe v codec_name,pix_fmt,r_frame_rate,duration,nb_read_packets "$r/workers/four.mp4")" = "h264,yuv420p,30/1,3.000000,90" ] ||
    fail "the workers' MP4: $(probe v codec_name,pix_fmt,r_frame_rate,duration,nb_read_packets "$r/workers/four.mp4")"
[ "$(probe a codec_name,sample_rate,channels "$r/workers/four.mp4")" = "aac,44100,2" ] || fail "the workers' MP4 sound"
left=$(ls -A "$r/workers" | grep -v -e '^[^.].*\.mkv$' -e '^[^.].*\.mp4$' -e '\.rgb$' -e '\.pcm$' -e '\.times$' | tr '\n' ' ')
[ -z "$left" ] && [ -z "$(ls -A "$r/workers" | grep -e part -e '^\.')" ] || fail "the workers left $left"
echo "ok: three and four workers give the frames, sound and times of one"

# Workers writing into a named pipe: the segments go into a private folder
# of the temporary directory, never beside the pipe (where someone's files
# of those names could be), and nothing is left in either.
mkdir -p "$r/pipe/tmp"
mkfifo "$r/pipe/show.mkv"
cat "$r/pipe/show.mkv" >"$r/pipe.mkv" &
reader=$!
TMPDIR="$r/pipe/tmp" "$capture" --quiet --video "$r/pipe/show.mkv" --to 3 --fade 1 --size 320x200 --fps 30 \
    --workers 3 >"$r/w.log" 2>&1 || fail "the capture by three workers into a pipe failed: $(cat "$r/w.log")"
wait "$reader"
same "$r/one.mkv" "$r/pipe.mkv"
[ "$(ls -A "$r/pipe" | tr '\n' ' ')" = "show.mkv tmp " ] ||
    fail "the workers left $(ls -A "$r/pipe" | tr '\n' ' ') beside the pipe"
[ -z "$(ls -A "$r/pipe/tmp")" ] || fail "the workers left $(ls -A "$r/pipe/tmp" | tr '\n' ' ') in the temporary folder"
echo "ok: workers into a pipe give one process's frames and leave nothing"

# Ctrl+C while workers draw: the run ends by the signal and leaves nothing
# beside the target, neither the segments nor the join's files.
mkdir -p "$r/stop"
"$capture" --quiet --video "$r/stop/show.mkv" --size 160x100 --fps 10 --workers 2 >/dev/null 2>&1 &
APP_PID=$!
drawing() { [ -n "$(find "$r/stop" -name '*.nut*' -size +0)" ]; }
for _ in $(seq 200); do drawing && break; sleep 0.1; done
drawing || fail "the workers wrote nothing"
kill -INT "$APP_PID"
wait_exit 20
[ "$code" = "130" ] || fail "exit $code after Ctrl+C, not 130"
[ -z "$(ls -A "$r/stop")" ] || fail "Ctrl+C left $(ls -A "$r/stop" | tr '\n' ' ')"
echo "ok: Ctrl+C while workers draw leaves nothing"

# Bad arguments: one line, exit 2.
for args in "--video $r/bad.mkv --fade x" "--times 1 --out $r/bad --fade 1" "--times 1 --out $r/bad --notice" \
    "--video $r/bad.mkv --workers 0" "--video $r/bad.mkv --wav $r/bad.wav --workers 2" "--video $r/bad.mkv --rate 7999" \
    "--video $r/bad.mkv --rate 192001" "--video $r/bad.mkv --rate 48k"; do
    # shellcheck disable=SC2086
    "$capture" $args >"$r/bad.out" 2>"$r/bad.err"
    status=$?
    [ "$status" = "2" ] && [ "$(wc -l <"$r/bad.err")" = "1" ] || fail "'$args': exit $status, $(cat "$r/bad.err")"
done
"$capture" --help | grep -q -- "^  --fade S " || fail "--help does not describe --fade"
"$capture" --help | grep -q -- "^  --notice " || fail "--help does not describe --notice"
"$capture" --help | grep -q -- "^  --workers N " || fail "--help does not describe --workers"
"$capture" --help | grep -q -- "^  --rate N " || fail "--help does not describe --rate"
echo "ok: capture ending ($OUT)"
