#!/bin/sh
# escapement-capture where things go wrong: a disk that is full from the
# start or fills during the run (a small tmpfs, mounted here when this user
# may mount one), the signals that end a run (SIGHUP, SIGTERM, SIGINT, in one
# process and with workers), outputs that are one file, and a WAV file on a
# pipe. It never hangs, ends within a second of a signal, leaves no
# temporary file and says what failed.
. "$(dirname "$0")/lib.sh"
start_x 1280x800
capture="$BUILD/escapement-capture"
rm -rf "$OUT/run" "$OUT/tmp"
mkdir -p "$OUT/run" "$OUT/tmp"
export TMPDIR="$OUT/tmp" # where the workers put their segments for a pipe

# run_capture ARGS...: the capture in the background with the signals a
# terminal's job has (a shell's background jobs start with SIGINT ignored).
run_capture() {
    python3 -c 'import os, signal, sys
for s in (signal.SIGINT, signal.SIGHUP, signal.SIGPIPE, signal.SIGXFSZ):
    signal.signal(s, signal.SIG_DFL)
os.execv(sys.argv[1], sys.argv[1:])' "$capture" "$@" >"$OUT/capture.out" 2>"$OUT/capture.err" &
    APP_PID=$!
}
# nothing_left DIR: no file in DIR but the ones named after it.
nothing_left() {
    dir=$1
    shift
    left=$(ls -A "$dir" | grep -v -x -F "$(printf '%s\n' "$@" lost+found)")
    [ -z "$left" ] || fail "left in $dir: $(echo "$left" | tr '\n' ' ')"
    [ -z "$(ls -A "$OUT/tmp")" ] || fail "left in TMPDIR: $(ls -A "$OUT/tmp" | tr '\n' ' ')"
}
now() { date +%s.%N; }
# descendants PID: the processes it started (the workers, the ffmpegs).
descendants() {
    for child in $(pgrep -P "$1"); do
        echo "$child"
        descendants "$child"
    done
}

# A full disk: at the start, and once a few seconds of frames are written.
# Each run must end by itself with exit 1 and ffmpeg's reason.
full="$OUT/full"
mkdir -p "$full"
umount "$full" 2>/dev/null
if mount -t tmpfs -o size=3m tmpfs "$full" 2>/dev/null; then
    trap 'umount "$full" 2>/dev/null; stop_x' EXIT
    runs=0
    for fill in whole none; do
        # The WAV on another disk, with room: a failed video still leaves no
        # WAV of the run behind (the outputs are kept together or not at all).
        for args in "--video $full/o.mkv" "--video $full/o.mp4" "--video $full/o.mkv --wav $full/o.wav" \
            "--video $full/o.mkv --wav $OUT/run/o.wav" \
            "--video $full/o.mkv --workers 3" "--video $full/o.mp4 --workers 2 --size 800x500"; do
            rm -f "$full"/* "$full"/.[!.]* "$OUT/run/o.wav" 2>/dev/null
            [ "$fill" = whole ] && dd if=/dev/zero of="$full/fill" bs=4k 2>/dev/null
            # shellcheck disable=SC2086
            run_capture --quiet $args --to 30 --size 320x200
            wait_exit 60
            if [ "$code" = timeout ]; then
                pkill -KILL -P "$APP_PID" 2>/dev/null
                kill -KILL "$APP_PID"
                fail "the capture hung on a full disk ($fill: $args)"
            fi
            [ "$code" = 1 ] || fail "exit $code on a full disk ($fill: $args): $(cat "$OUT/capture.err")"
            grep -q "^escapement-capture: .*No space left on device" "$OUT/capture.err" ||
                fail "the full disk is not named ($fill: $args): $(cat "$OUT/capture.err")"
            nothing_left "$full" fill
            [ ! -e "$OUT/run/o.wav" ] || fail "a WAV left beside a failed video ($fill: $args)"
            runs=$((runs + 1))
        done
    done
    umount "$full"
    echo "ok: $runs runs on a full disk end with exit 1 and the reason, and leave nothing"
else
    echo "skipped: no tmpfs can be mounted here (a full disk needs one)"
fi

# The signals that end a run, while the frames are written: in one process
# and with workers. The run ends by the signal within a second, nothing it
# wrote is left, and no process of it is left.
for workers in 1 4; do
    for signal in HUP TERM INT; do
        case $signal in HUP) number=1 ;; INT) number=2 ;; TERM) number=15 ;; esac
        sound="--wav $OUT/run/stopped.wav"
        [ "$workers" = 1 ] || sound="--workers $workers"
        # shellcheck disable=SC2086
        run_capture --quiet --video "$OUT/run/stopped.mkv" $sound --size 320x200
        for _ in $(seq 150); do
            [ -n "$(find "$OUT/run" "$OUT/tmp" -name '*.nut*' -size +0 -o -name '.stopped.mkv.*' -size +0)" ] && break
            sleep 0.1
        done
        sleep 0.5
        processes=$(descendants "$APP_PID")
        sent=$(now)
        kill -s "$signal" "$APP_PID"
        wait_exit 10
        took=$(echo "$(now) - $sent" | bc)
        [ "$code" = "$((128 + number))" ] || fail "exit $code after SIG$signal with $workers worker(s)"
        awk -v t="$took" 'BEGIN { exit !(t < 1.5) }' || fail "SIG$signal with $workers worker(s) took $took s"
        for p in $processes; do
            kill -0 "$p" 2>/dev/null && fail "SIG$signal left process $p: $(ps -o args= "$p")"
        done
        nothing_left "$OUT/run"
        echo "ok: SIG$signal with $workers worker(s) ends the run in $took s (exit $code), nothing left"
    done
done

# Outputs that are one file: the same name, a symbolic link to it, a hard
# link. Refused before anything starts: exit 2, one line, no file changed.
printf old >"$OUT/run/o.mkv"
ln -s o.mkv "$OUT/run/link.wav"
ln "$OUT/run/o.mkv" "$OUT/run/hard.wav"
mkdir -p "$OUT/run/png"
for pair in "--video $OUT/run/o.mkv --wav $OUT/run/o.mkv" "--video $OUT/run/o.mkv --wav $OUT/run/link.wav" \
    "--video $OUT/run/o.mkv --wav $OUT/run/hard.wav" "--video $OUT/run/new.mkv --wav $OUT/run/./new.mkv" \
    "--video $OUT/run/o.mkv --frame-times $OUT/run/o.mkv" \
    "--times 1 --out $OUT/run/png --sheet $OUT/run/png/frame-1.png" \
    "--times 1 --out $OUT/run/png --wav $OUT/run/sheet.png --sheet $OUT/run/sheet.png"; do
    # shellcheck disable=SC2086
    "$capture" --quiet $pair >"$OUT/same.out" 2>"$OUT/same.err"
    status=$?
    [ "$status" = 2 ] || fail "exit $status for $pair"
    [ "$(wc -l <"$OUT/same.err")" = 1 ] && grep -q "^escapement-capture: .* is the " "$OUT/same.err" ||
        fail "$pair says: $(cat "$OUT/same.err")"
done
[ "$(cat "$OUT/run/o.mkv")" = old ] || fail "a refused run changed o.mkv"
[ -e "$OUT/run/new.mkv" ] && fail "a refused run wrote new.mkv"
rm -r "$OUT/run/o.mkv" "$OUT/run/link.wav" "$OUT/run/hard.wav" "$OUT/run/png"
echo "ok: outputs that are one file are refused"

# A WAV file on a pipe holds the sizes of what follows, and is the WAV file
# the same run writes to a file.
"$capture" --quiet --video "$OUT/run/v.mkv" --to 1 --wav "$OUT/run/file.wav" --size 320x200 >/dev/null 2>&1 ||
    fail "the WAV capture failed"
"$capture" --quiet --video "$OUT/run/v.mkv" --to 1 --wav /dev/stdout --size 320x200 2>"$OUT/pipe.err" |
    cat >"$OUT/run/pipe.wav" || fail "the WAV capture to a pipe failed: $(cat "$OUT/pipe.err")"
python3 - "$OUT/run/pipe.wav" "$OUT/run/file.wav" <<'PY' || fail "the piped WAV file is not the file's"
import struct, sys
pipe, file = (open(name, "rb").read() for name in sys.argv[1:3])
riff, data = struct.unpack("<I", file[4:8])[0], struct.unpack("<I", file[40:44])[0]
assert data > 0 and data == len(file) - 44 and riff == len(file) - 8, "the file's sizes are wrong"
assert pipe[:44] == file[:44], "the piped header says %d data bytes, not %d" % (struct.unpack("<I", pipe[40:44])[0], data)
assert pipe == file, "the piped WAV file's samples differ"
print("ok: the piped WAV file's header says its %d data bytes" % data)
PY
echo "ok: capture faults ($OUT)"
