#!/bin/sh
# escapement-capture's video: two seconds at 320x200 and 30 frames a second.
# The MP4 has one H.264 (yuv420p) and one AAC stream of the right size, rate
# and length. The lossless MKV holds the very frames the PNG path writes and
# the very sound the --wav path writes, after the silence before the song.
# Then the tool's bad arguments: one line, exit 2.
. "$(dirname "$0")/lib.sh"
start_x 1280x800
capture="$BUILD/escapement-capture"
rm -rf "$OUT/new"
v="$OUT/new/video"                      # folders that do not exist yet

# A file of someone else's with the name a fixed temporary name would have
# had stays as it was.
mkdir -p "$v"
printf mine >"$v/short.mp4.part"
"$capture" --quiet --video "$v/short.mp4" --to 2 --size 320x200 --fps 30 >"$OUT/mp4.log" 2>&1 ||
    fail "the MP4 capture failed: $(cat "$OUT/mp4.log")"
probe() { ffprobe -v error -select_streams "$1" -show_entries "stream=$2" -of csv=p=0 "$3"; }
[ "$(ffprobe -v error -show_entries stream=codec_type -of csv=p=0 "$v/short.mp4" | tr '\n' ' ')" = "video audio " ] ||
    fail "the MP4 does not hold one video and one audio stream"
[ "$(probe v codec_name,profile,width,height,pix_fmt,r_frame_rate,nb_frames "$v/short.mp4")" = "h264,High,320,200,yuv420p,30/1,60" ] ||
    fail "video stream: $(probe v codec_name,profile,width,height,pix_fmt,r_frame_rate,nb_frames "$v/short.mp4")"
[ "$(probe v duration "$v/short.mp4")" = "2.000000" ] || fail "video lasts $(probe v duration "$v/short.mp4") s"
[ "$(probe a codec_name,sample_rate,channels "$v/short.mp4")" = "aac,44100,2" ] ||
    fail "audio stream: $(probe a codec_name,sample_rate,channels "$v/short.mp4")"
# AAC codes whole frames of 1024 samples: the sound lasts 2 s to within one.
audio=$(probe a duration "$v/short.mp4")
awk -v d="$audio" 'BEGIN { exit !(d >= 2.0 && d <= 2.0 + 1024 / 44100) }' || fail "audio lasts $audio s"
[ "$(cat "$v/short.mp4.part")" = "mine" ] || fail "the capture took over short.mp4.part"
rm "$v/short.mp4.part"
[ "$(ls -A "$v" | tr '\n' ' ')" = "short.mp4 " ] || fail "the capture left beside its video: $(ls -A "$v")"
[ "$(stat -c %a "$v/short.mp4")" = "$(printf '%o' $((0666 & ~$(umask))))" ] || fail "the video's mode is $(stat -c %a "$v/short.mp4")"
echo "ok: MP4 of 60 frames at 320x200, 30 fps, 2 s, H.264 High yuv420p and AAC 44.1 kHz stereo"

# On a terminal a progress bar goes to standard error, with --quiet none.
script -qec "'$capture' --video '$OUT/new/bar.mkv' --to 0.5 --size 320x200 --fps 30" /dev/null >"$OUT/bar.tty" ||
    fail "the capture on a terminal failed: $(cat "$OUT/bar.tty")"
grep -q "\] 15/15 frames, .* frames/s" "$OUT/bar.tty" || fail "no progress bar on a terminal: $(cat "$OUT/bar.tty")"
script -qec "'$capture' --quiet --video '$OUT/new/bar.mkv' --to 0.5 --size 320x200 --fps 30" /dev/null >"$OUT/quiet.tty"
[ -s "$OUT/quiet.tty" ] && fail "--quiet printed: $(cat "$OUT/quiet.tty")"
# With workers the parent draws the one bar from what they report.
script -qec "'$capture' --video '$OUT/new/bar.mkv' --to 1 --size 320x200 --fps 30 --workers 3" /dev/null >"$OUT/bars.tty" ||
    fail "the capture by workers on a terminal failed: $(cat "$OUT/bars.tty")"
grep -q "\] 30/30 frames, .* frames/s, 0:00 left" "$OUT/bars.tty" ||
    fail "no progress bar from the workers: $(cat "$OUT/bars.tty")"
echo "ok: a progress bar on a terminal, also with workers, none with --quiet"

# The lossless video with its WAV file, and in another run the PNG frames
# (and a WAV file again).
"$capture" --quiet --video "$v/short.mkv" --to 2 --wav "$OUT/new/sound/video.wav" --size 320x200 --fps 30 \
    >"$OUT/mkv.log" 2>&1 ||
    fail "the MKV capture failed: $(cat "$OUT/mkv.log")"
"$capture" --quiet --times 0.0333,0.5,1.2333,2 --out "$OUT/new/png" --wav "$OUT/new/sound/png.wav" --size 320x200 \
    --fps 30 >"$OUT/png.log" 2>&1 || fail "the PNG capture failed: $(cat "$OUT/png.log")"
[ "$(probe v codec_name,width,height,r_frame_rate "$v/short.mkv")" = "ffv1,320,200,30/1" ] ||
    fail "MKV video stream: $(probe v codec_name,width,height,r_frame_rate "$v/short.mkv")"
[ "$(probe a codec_name,sample_rate,channels "$v/short.mkv")" = "pcm_s16le,44100,2" ] ||
    fail "MKV audio stream: $(probe a codec_name,sample_rate,channels "$v/short.mkv")"
frames=$(ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames -of csv=p=0 "$v/short.mkv")
[ "$frames" = "60" ] || fail "the MKV holds $frames frames, not 60"
# Video frame k is the show's frame k + 1 (drawn at (k + 1) / 30 s).
for shot in 0.0333:0 0.5:14 1.2333:36 2:59; do
    ffmpeg -v error -y -i "$OUT/new/png/frame-${shot%%:*}.png" -f rawvideo -pix_fmt rgb24 "$OUT/png.rgb"
    ffmpeg -v error -y -i "$v/short.mkv" -vf "select=eq(n\,${shot##*:})" -frames:v 1 -f rawvideo -pix_fmt rgb24 "$OUT/video.rgb"
    [ "$(wc -c <"$OUT/png.rgb")" = "192000" ] || fail "frame-${shot%%:*}.png is not 320x200"
    cmp -s "$OUT/png.rgb" "$OUT/video.rgb" || fail "video frame ${shot##*:} differs from frame-${shot%%:*}.png"
done
echo "ok: the MKV's frames are the PNG frames, byte for byte"

# The song starts in the show's frame 23: the video's frames 0 to 21 (the
# show's 1 to 22) are silent, 1470 sound frames each; then come the WAV's
# samples exactly: from the song's start to the end of the video's last
# frame (38 frames of sound). The PNG run, which stops at the show's frame
# 60, played the same minus that last frame's sound.
ffmpeg -v error -y -i "$v/short.mkv" -map 0:a -f s16le "$OUT/video.pcm"
python3 - "$OUT/video.pcm" "$OUT/new/sound/video.wav" "$OUT/new/sound/png.wav" <<'PY' || fail "the MKV's sound is not the WAV's"
import sys
pcm = open(sys.argv[1], "rb").read()
wav, png = (open(name, "rb").read() for name in sys.argv[2:4])
for w in (wav, png):
    assert w[:4] == b"RIFF" and w[36:40] == b"data", "not a WAV file"
samples = wav[44:]
silence = 22 * 1470 * 4
assert len(samples) == 38 * 1470 * 4, "the WAV holds %d bytes" % len(samples)
assert len(pcm) == silence + len(samples), "the video's sound holds %d bytes" % len(pcm)
assert pcm[:silence] == bytes(silence), "the sound before the song is not silent"
assert pcm[silence:] == samples, "the song's samples differ"
assert any(samples), "the song is silent"
assert png[44:] == samples[:37 * 1470 * 4], "the PNG run heard other sound"
print("ok: the MKV's sound is %d silent frames, then the WAV's %d frames" % (silence // 4, len(samples) // 4))
PY

# Bad arguments: exit 2 and one line naming the fault; no window, no file.
bad() {
    # shellcheck disable=SC2086
    "$capture" $1 >"$OUT/bad.out" 2>"$OUT/bad.err"
    status=$?
    [ "$status" = "2" ] || fail "exit $status for '$1'"
    [ "$(wc -l <"$OUT/bad.err")" = "1" ] || fail "not one line for '$1': $(cat "$OUT/bad.err")"
    grep -q "^escapement-capture: .*$2" "$OUT/bad.err" || fail "'$1' says: $(cat "$OUT/bad.err")"
}
bad "" "nothing to capture"
bad "--times 1" "wants --out"
bad "--times 1,x --out $OUT/bad" "not 'x'"
bad "--times 0x10 --out $OUT/bad" "not '0x10'"
bad "--times -1 --out $OUT/bad" "not '-1'"
bad "--times 1 --out $OUT/bad --size 800" "--size"
bad "--times 1 --out $OUT/bad --size 800x500x" "--size"
bad "--times 1 --out $OUT/bad --fps 0" "--fps"
bad "--times 1 --out $OUT/bad --fps 1e2" "--fps"
bad "--times 1 --out $OUT/bad --keys F9@1" "--keys"
bad "--times 1 --out $OUT/bad --off sky" "--off"
bad "--times 1 --out" "wants a value"
bad "--times 1 --out $OUT/bad --bogus" "unknown option --bogus"
bad "--video $OUT/bad/show.avi" ".mp4 or .mkv"
bad "--video $OUT/bad/show.mp4 --size 321x200" "even"
bad "--video $OUT/bad/show.mkv --from 5 --to 4" "later than --from"
bad "--times 1 --out $OUT/bad --to 4" "go with --video"
[ -e "$OUT/bad" ] && fail "a refused run made a folder or file"
"$capture" --help >"$OUT/help.txt" || fail "--help exits $?"
for option in --times --out --sheet --video --from --to --wav --size --fps --keys --off --frame-times --quiet --help \
    --version; do
    grep -qE -- "^  (-[a-z], )?$option " "$OUT/help.txt" || fail "--help does not describe $option"
done
echo "ok: bad arguments give one line and exit 2; --help describes every option"

# Without ffmpeg: one clear line, exit 1, no file.
env PATH=/nonexistent "$capture" --quiet --video "$OUT/new/none.mp4" --to 1 --size 320x200 >"$OUT/none.out" 2>"$OUT/none.err"
status=$?
[ "$status" = "1" ] && grep -q "ffmpeg not found" "$OUT/none.err" || fail "without ffmpeg: exit $status, $(cat "$OUT/none.err")"
[ -n "$(ls -A "$OUT/new" | grep none)" ] && fail "a file was left without ffmpeg: $(ls -A "$OUT/new" | grep none)"
echo "ok: without ffmpeg, one line and exit 1"

# Through symbolic links, as xmrender writes: the file a link names takes
# the video and the sound, the links stay links, and a link to /dev/null
# leaves the device as it was.
mkdir -p "$OUT/new/links"
l="$OUT/new/links"
printf old >"$l/real.mkv"
printf old >"$l/real.wav"
ln -sf real.mkv "$l/link.mkv"
ln -sf real.wav "$l/link.wav"
ln -sf /dev/null "$l/null.mkv"
"$capture" --quiet --video "$l/link.mkv" --wav "$l/link.wav" --to 0.5 --size 320x200 --fps 30 >"$OUT/link.log" 2>&1 ||
    fail "the capture through links failed: $(cat "$OUT/link.log")"
[ -L "$l/link.mkv" ] && [ -L "$l/link.wav" ] || fail "a link was replaced"
[ "$(probe v codec_name,width "$l/real.mkv")" = "ffv1,320" ] || fail "the file the link names holds no video"
[ "$(head -c 4 "$l/real.wav")" = "RIFF" ] || fail "the file the link names holds no WAV"
"$capture" --quiet --video "$l/null.mkv" --to 0.5 --size 320x200 --fps 30 >"$OUT/null.log" 2>&1 ||
    fail "the capture through a link to /dev/null failed: $(cat "$OUT/null.log")"
[ -L "$l/null.mkv" ] && [ -c /dev/null ] || fail "the link to /dev/null was replaced"
[ "$(ls -A "$l" | tr '\n' ' ')" = "link.mkv link.wav null.mkv real.mkv real.wav " ] || fail "left beside: $(ls -A "$l")"
echo "ok: a symbolic link is followed, a link to a device is written through"

# Stopped by SIGTERM in the middle: it ends by the signal and leaves neither
# the video nor the WAV file, finished or not.
"$capture" --quiet --video "$OUT/new/stopped.mkv" --wav "$OUT/new/stopped.wav" --size 320x200 >/dev/null 2>&1 &
APP_PID=$!
written() { [ -n "$(find "$OUT/new" -maxdepth 1 -name '.stopped.mkv.*' -size +0)" ]; }
for _ in $(seq 100); do written && break; sleep 0.1; done
written || fail "the stopped capture wrote nothing"
kill -TERM "$APP_PID"
wait_exit 10
[ "$code" = "143" ] || fail "exit $code after SIGTERM, not 143"
[ -n "$(ls -A "$OUT/new" | grep stopped)" ] && fail "SIGTERM left $(ls -A "$OUT/new" | grep stopped | tr '\n' ' ')"
echo "ok: capture video ($OUT)"
