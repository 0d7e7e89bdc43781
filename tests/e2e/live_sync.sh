#!/bin/sh
# The live show in sync with its sound, as a viewer meets it: a sound server
# with a null sink (no sound card), the intro windowed on a private X
# server, and one ffmpeg recording the window and the sink's monitor on the
# wall clock. The song is found in the recorded sound by its samples, the
# title section's flashes and beats in the picture, and each event's offset
# is measured (tests/e2e/live_sync.py). The detector is checked first on
# the capture tool's video, whose pictures and sound are in sync by
# construction.
#
# The recording has a lag of its own, measured first on a known stimulus
# (sync_probe: flashes and clicks logged on the wall clock) and taken away
# from the show's offsets: on Xvfb the picture reaches the recording within
# a millisecond or two of its swap, and the sound within one of the time
# the sound server gives. (The recording's pictures are stamped to the
# microsecond: ffmpeg's default rounds them to its 1/60 s grid, an error of
# up to 8 ms that is the same for a whole recording.)
#
# The limits are looser than the show's targets (median within 10 ms, 95 %
# within 20 ms): on a busy machine the X server, ffmpeg and the software
# renderer share the cores (medians of -5 to +14 ms and 95 % within 13 to
# 29 ms, on 2 cores beside 2 busy loops and on 15 under a load of 30),
# and a first title waits for one frame's drawing, which such a machine
# can stretch past 100 ms. They still catch a heard position off by a
# device buffer (186 ms; the old estimate: 171 ms late with a low-latency
# server, 400 ms early through ALSA), a sawtooth of one, and a first title
# shown before its note or lost.
#
# Environment: SYNC_ENV adds variables to the intro's (e.g.
# "PULSE_LATENCY_MSEC=20" or "SDL_AUDIODRIVER=alsa AUDIODEV=pulse"),
# SYNC_LABEL names the run, SYNC_LIMITS "MEDIAN P95 FIRST_EARLY FIRST_LATE"
# in ms, SYNC_JSON writes the figures (and the probe's beside them),
# SYNC_SKIP_DETECTOR=1 skips the detector's check (the benchmark runs it
# once), SYNC_NO_PROBE=1 the probe (no lag is taken away), SYNC_PAGE=DIR
# plays the web build in DIR in Chromium instead of the intro,
# SYNC_WINE="EXE32 EXE64" the Windows build under Wine.
. "$(dirname "$0")/lib.sh"
: "${SONG:?}"
here=$(dirname "$0")
python=/usr/bin/python3
limits="${SYNC_LIMITS:-25 60 -17 250}"
set -- $limits
limit_median=$1 limit_p95=$2 first_early=$3 first_late=$4
label="${SYNC_LABEL:+$SYNC_LABEL: }"

"$BUILD/xmrender" --quiet --rules intro --seconds 12 --events "$OUT/events.tsv" "$SONG" "$OUT/reference.wav" ||
    fail "xmrender failed"

start_x 1024x640

if [ -z "${SYNC_SKIP_DETECTOR:-}" ]; then
    "$BUILD/escapement-capture" --quiet --video "$OUT/capture.mkv" --to 9 --fps 60 --size 800x500 >"$OUT/capture.log" 2>&1 ||
        fail "the capture tool failed: $(tail -n 3 "$OUT/capture.log")"
    # Frames at 1/60 s and rows reported from their block's start (20 ms).
    $python "$here/live_sync.py" --label "capture video: " --check 5 25 17 \
        "$OUT/capture.mkv" "$OUT/reference.wav" "$OUT/events.tsv" >"$OUT/capture-sync.txt" ||
        { cat "$OUT/capture-sync.txt" >&2; fail "the detector does not find the capture video in sync"; }
    tail -n 1 "$OUT/capture-sync.txt"
fi

# The sound server: a null sink at the song's format, played at the pace of
# the system clock; its monitor is what the recording hears.
export HOME="$OUT/home"
export XDG_RUNTIME_DIR="$OUT/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
rm -f "$OUT/pulse.sock"
pulseaudio -n --daemonize=no --exit-idle-time=-1 --disable-shm=yes --log-target=file:"$OUT/pulse.log" \
    --load="module-native-protocol-unix socket=$OUT/pulse.sock auth-anonymous=1" \
    --load="module-null-sink sink_name=show rate=44100 format=s16le channels=2" >/dev/null 2>&1 &
PULSE_PID=$!
export PULSE_SERVER="unix:$OUT/pulse.sock"
for _ in $(seq 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
pactl set-default-sink show >/dev/null 2>&1 || { kill "$PULSE_PID"; fail "no sound server"; }
stop_sound() {
    [ -n "${FFMPEG_PID:-}" ] && kill "$FFMPEG_PID" 2>/dev/null
    kill "$PULSE_PID" 2>/dev/null
}

# record FILE SECONDS [SIZE X,Y]: one ffmpeg in the background recording
# the window and the sink's monitor. The window is centred on the screen
# (no window manager): 800x500 at 112,70; the page's scaled canvas is
# recorded with the whole screen. Both inputs keep their wall-clock stamps
# (-copyts); the monitor is read in small fragments, which keeps the sink's
# own latency small. The program to record starts once the recording hears
# the sink: ffmpeg's sound input connects, then takes a second or more
# before its first packet.
record() {
    rm -f "$1"
    ffmpeg -v error -y -thread_queue_size 1024 -t "$2" -f x11grab -framerate 60 -video_size "${3:-800x500}" \
        -i "$DISPLAY+${4:-112,70}" -thread_queue_size 1024 -t "$2" -f pulse -sample_rate 44100 -channels 2 \
        -fragment_size 1024 -i show.monitor -copyts -enc_time_base:v 1:1000000 -vf "scale=200:125:flags=area,format=gray" -c:v ffv1 \
        -c:a pcm_s16le "$1" >"$OUT/ffmpeg.log" 2>&1 &
    FFMPEG_PID=$!
    for _ in $(seq 50); do [ -n "$(pactl list short source-outputs 2>/dev/null)" ] && break; sleep 0.1; done
    sleep 2
}
finish_recording() {
    wait "$FFMPEG_PID"
    status=$?
    FFMPEG_PID=""
    [ "$status" = "0" ] || { stop_sound; fail "the recording failed: $(tail -n 3 "$OUT/ffmpeg.log")"; }
}

# The recording's own lag, on the probe's flashes and clicks logged on the
# wall clock: taken away from the show's offsets below.
lag=0
if [ -z "${SYNC_NO_PROBE:-}" ]; then
    # 412 ms apart (24.72 pictures of the recording): the flashes fall at
    # every phase of its pictures, whose half is the detector's error.
    record "$OUT/probe.mkv" 12
    "$BUILD/sync_probe" "$OUT/probe.log" 16 412 >"$OUT/probe.err" 2>&1 ||
        { stop_sound; fail "the probe failed: $(tail -n 3 "$OUT/probe.err")"; }
    finish_recording
    probe_json=""
    [ -n "${SYNC_JSON:-}" ] && probe_json="--json ${SYNC_JSON%.json}-probe.json"
    # shellcheck disable=SC2086
    $python "$here/live_sync.py" --probe "$OUT/probe.log" --label "$label" $probe_json "$OUT/probe.mkv" \
        >"$OUT/probe.txt" || { cat "$OUT/probe.txt" >&2; stop_sound; fail "the probe was not found in its recording"; }
    cat "$OUT/probe.txt"
    lag=$(sed -n 's/.*picture less sound \([-+0-9.]*\) ms.*/\1/p' "$OUT/probe.txt")
fi

if [ -n "${SYNC_PAGE:-}" ]; then
    # The page: the web build served on a free port, Chromium started
    # before the recording (it takes seconds to come up), the show
    # started by its button once the recording runs.
    rm -f "$OUT/port"
    python3 "$here/../web/serve.py" "$SYNC_PAGE" "$OUT/port" &
    SERVER_PID=$!
    for _ in $(seq 100); do [ -s "$OUT/port" ] && break; sleep 0.1; done
    record "$OUT/recording.mkv" 16 1024x640 0,0
    node "$here/../web/live_sync_page.mjs" "http://127.0.0.1:$(cat "$OUT/port")/" 14 >"$OUT/app.log" 2>"$OUT/app.err"
    status=$?
    kill "$SERVER_PID" 2>/dev/null
    finish_recording
    stop_sound
    [ "$status" = "0" ] || fail "the page did not run: $(tail -n 3 "$OUT/app.err")"
elif [ -n "${SYNC_WINE:-}" ]; then
    # The Windows build under Wine ("EXE32 EXE64", the one this machine
    # runs), its wave device playing into the same server; a prefix of
    # its own (SYNC_WINEPREFIX, or one in the scratch folder), made once.
    . "$here/wine_choice.sh"
    # shellcheck disable=SC2086
    choose_wine $SYNC_WINE >"$OUT/wine-choice.txt" || { stop_sound; fail "no Wine: $(cat "$OUT/wine-choice.txt")"; }
    export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d" WINEPREFIX="${SYNC_WINEPREFIX:-$OUT/prefix}$WINE_BITS"
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        # shellcheck disable=SC2086
        timeout 300 $WINE_CMD wineboot.exe -i >"$OUT/wineboot.log" 2>&1 || { stop_sound; fail "wineboot failed"; }
        wineserver -w
    fi
    record "$OUT/recording.mkv" 13
    # shellcheck disable=SC2086
    ( cd "$(dirname "$WINE_EXE")" && exec $WINE_CMD "$(basename "$WINE_EXE")" --windowed ) >"$OUT/app.log" 2>&1 &
    APP_PID=$!
    finish_recording
    id=$(wait_window escapement 800x500) && xdotool windowfocus --sync "$id" 2>/dev/null
    xdotool keydown Escape; sleep 0.25; xdotool keyup Escape
    wait_exit 20
    wineserver -k 2>/dev/null
    stop_sound
    [ "$code" = "0" ] || fail "exit $code after Escape under Wine"
else
    record "$OUT/recording.mkv" 13
    # shellcheck disable=SC2086
    start_app ${SYNC_ENV:-} -- --windowed
    finish_recording
    press Escape
    wait_exit 10
    stop_sound
    [ "$code" = "0" ] || fail "exit $code after Escape"
    [ -s "$OUT/app.err" ] && fail "the intro printed: $(cat "$OUT/app.err")"
fi

json=""
[ -n "${SYNC_JSON:-}" ] && json="--json $SYNC_JSON"
# shellcheck disable=SC2086
$python "$here/live_sync.py" --label "$label" $json --lag "$lag" --check "$limit_median" "$limit_p95" 1000 \
    "$OUT/recording.mkv" "$OUT/reference.wav" "$OUT/events.tsv" >"$OUT/sync.txt"
status=$?
cat "$OUT/sync.txt"
[ "$status" = "0" ] || fail "the live show is out of sync ($OUT)"
first=$(sed -n 's/.*first title \([-+0-9.]*\) ms.*/\1/p' "$OUT/sync.txt")
$python -c "import sys; f = float(sys.argv[1]); sys.exit(0 if $first_early <= f <= $first_late else 1)" "$first" ||
    fail "the first title came ${first} ms from the first note, not within $first_early … $first_late ms"
echo "ok: ${label}the live show follows its sound ($OUT)"
