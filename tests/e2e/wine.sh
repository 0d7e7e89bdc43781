#!/bin/sh
# The Windows build as a person runs it under Wine: answer "fullscreen
# mode?" with No, watch eight seconds of the show, press Escape. Wave-out
# plays into a sound server whose only sink is a file paced by the clock, so
# the audio heard can be compared with the offline renderer's.
# Then, unless WINE_PARTS is "run": the options (--version, a bad option,
# --windowed with no question, --no-sound with no sound server), a short
# Escape during slow frames, and the display-mode fallback: on a 16-bit
# screen a 32-bit full-screen mode cannot be set, the fallback question
# appears, and refusing it ends the intro with exit status 1; with
# --fullscreen it takes a window without asking.
# It runs the 32-bit executable where the kernel runs 32-bit programs and
# the 64-bit one otherwise (wine_choice.sh), each in a Wine prefix of its own.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/wine_choice.sh"
: "${WINDOWS_EXE:?}" "${WINDOWS64_EXE:?}" "${SONG:?}" "${SRC:?}"
choose_wine "$WINDOWS_EXE" "$WINDOWS64_EXE" || exit $?
WINDOWS_EXE="$WINE_EXE"

export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
# A 32-bit prefix cannot hold a 64-bit program: wine64 refuses it at once.
WINEPREFIX="${WINEPREFIX:-$OUT/prefix}"
[ "$WINE_BITS" = 64 ] && WINEPREFIX="${WINEPREFIX}64"
export WINEPREFIX
export HOME="$OUT/home"
export XDG_RUNTIME_DIR="$OUT/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

# The sound server: one pipe sink, paced by the system clock.
rm -f "$OUT/audio.raw" "$OUT/pulse.sock"
mkfifo "$OUT/audio.fifo" 2>/dev/null
cat "$OUT/audio.fifo" >"$OUT/audio.raw" &
CAT_PID=$!
pulseaudio -n --daemonize=no --exit-idle-time=-1 --disable-shm=yes --log-target=file:"$OUT/pulse.log" \
    --load="module-native-protocol-unix socket=$OUT/pulse.sock auth-anonymous=1" \
    --load="module-pipe-sink sink_name=capture file=$OUT/audio.fifo format=s16le rate=44100 channels=2 use_system_clock_for_timing=yes" \
    --load="module-always-sink" >/dev/null 2>&1 &
PULSE_PID=$!
export PULSE_SERVER="unix:$OUT/pulse.sock"
for _ in $(seq 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
pactl set-default-sink capture >/dev/null 2>&1 || fail "no sound server"
cleanup_sound() {
    kill "$PULSE_PID" "$CAT_PID" 2>/dev/null
    wineserver -k 2>/dev/null
}

start_x 1280x800
# Wine's first start in a new prefix is slow (well over ten seconds, and
# the window waits for it); the prefix is made once per build tree, by the
# loader that runs the intro.
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    # shellcheck disable=SC2086
    timeout 300 $WINE_CMD wineboot.exe -i >"$OUT/wineboot.log" 2>&1 ||
        { cleanup_sound; fail "wineboot failed under $WINE_LOADER: $(tail -n 3 "$OUT/wineboot.log")"; }
    wineserver -w
fi

# start_wine OPTIONS...: the executable under Wine, in its own folder, with
# $WINE_ENV (assignments) in its environment.
start_wine() {
    # shellcheck disable=SC2086
    ( cd "$(dirname "$WINDOWS_EXE")" && exec env ${WINE_ENV:-} $WINE_CMD "$(basename "$WINDOWS_EXE")" "$@" ) \
        >"$OUT/app.log" 2>&1 &
    APP_PID=$!
}

# quit_with_escape WINDOW SECONDS WHAT: a 0.25-s Escape in that window ends
# the intro with 0 within that time.
quit_with_escape() {
    xdotool windowfocus --sync "$1" 2>/dev/null
    xdotool keydown Escape; sleep 0.25; xdotool keyup Escape
    wait_exit "$2"
    [ "$code" = "0" ] || { cleanup_sound; fail "exit code $code after Escape $3"; }
}

# Wine's message boxes answer to their buttons' mnemonics.
start_wine
wait_window escapement >/dev/null || { cleanup_sound; fail "the question did not appear"; }
sleep 1
xdotool key n
id=$(wait_window escapement 800x500) || { cleanup_sound; fail "no 800x500 window"; }
# Eight seconds of the show; the picture is taken at five, in the middle of
# the first title (at eight the second title has just collapsed to a line).
sleep 5
shot "$OUT/wine.png"
sleep 3
shot "$OUT/wine-8s.png"
quit_with_escape "$id" 20 "in the show"
echo "ok: ran and ended with 0"

# What a person would see: the window is not a black or single-colour frame.
colours=$(convert "$OUT/wine.png" -crop 800x500+240+150 +repage -colors 64 -unique-colors -format '%w' info:)
bright=$(convert "$OUT/wine.png" -crop 800x500+240+150 -colorspace gray -format '%[fx:mean*255]' info:)
echo "screenshot: $colours colours, mean brightness $bright"
[ "$colours" -gt 16 ] || { cleanup_sound; fail "the screenshot shows no show"; }

kill "$PULSE_PID" 2>/dev/null
sleep 0.5
kill "$CAT_PID" 2>/dev/null
"$BUILD/xmrender" --quiet --rules intro --seconds 10 "$SONG" "$OUT/reference.wav" || fail "xmrender failed"
python3 "$(dirname "$0")/compare_audio.py" "$OUT/audio.raw" "$OUT/reference.wav" || fail "the audio is not the song"

if [ "${WINE_PARTS:-all}" = "run" ]; then
    cleanup_sound
    echo "ok: $WINDOWS_EXE under Wine ($OUT)"
    exit 0
fi

# The options: the version on standard output, a bad option refused with 2,
# --windowed straight to the 800x500 window.
# shellcheck disable=SC2086
version=$(cd "$(dirname "$WINDOWS_EXE")" && $WINE_CMD "$(basename "$WINDOWS_EXE")" --version 2>/dev/null | tr -d '\r')
[ "$version" = "escapement $(cat "$SRC/VERSION")" ] || fail "--version under Wine says '$version'"
# shellcheck disable=SC2086
( cd "$(dirname "$WINDOWS_EXE")" && $WINE_CMD "$(basename "$WINDOWS_EXE")" --bogus ) >"$OUT/bogus.log" 2>&1
status=$?
[ "$status" = "2" ] || fail "a bad option under Wine exits $status, not 2"
start_wine --windowed
no_question_until 800x500
sleep 1
quit_with_escape "$(wait_window escapement 800x500)" 20 "with --windowed"
echo "ok: $version; a bad option exits 2; --windowed asks nothing"

# No sound server now (it was stopped above): with --no-sound, and without
# it where no sound device can be opened, the show runs on its own clock, at
# 22 s far into the logo section; without it one line says so.
for options in "--no-sound" ""; do
    # shellcheck disable=SC2086
    start_wine --windowed $options
    id=$(wait_window escapement 800x500) || fail "no window (${options:-no options})"
    sleep 22
    shot "$OUT/no-sound.png"
    quit_with_escape "$id" 20 "with ${options:-no options} and no sound server"
    bright=$(convert "$OUT/no-sound.png" -crop 800x500+240+150 -colorspace gray -format '%[fx:round(mean*255)]' info:)
    [ "$bright" -gt 30 ] || fail "${options:-no options}: the show did not move on (brightness $bright at 22 s)"
    if [ -n "$options" ]; then
        grep -q "no sound device" "$OUT/app.log" && fail "--no-sound tried a sound device: $(cat "$OUT/app.log")"
    elif ! grep -q "no sound device.*runs silently" "$OUT/app.log"; then
        # Wine may still find a device of its own (its null driver plays
        # into nothing); the show ran all the same.
        echo "note: Wine opened a sound device without a sound server"
    fi
    echo "ok: ${options:-no options} with no sound server: the show moved on (brightness $bright at 22 s)"
done

# A quarter-second Escape while frames are slow: Mesa's softpipe draws the
# full-screen show at 1920x1080 in seconds a frame, so the key goes down and
# up between two drains of the queue; the press is latched, and ends it.
stop_x
wineserver -k 2>/dev/null # it would keep the last screen's size
start_x 1920x1080
WINE_ENV="LIBGL_ALWAYS_SOFTWARE=1 GALLIUM_DRIVER=softpipe"
start_wine --fullscreen
WINE_ENV=""
id=$(wait_window escapement 1920x1080) || fail "no full-screen window"
sleep 8
shot "$OUT/slow.png"
quit_with_escape "$id" 40 "during slow frames: the press was lost"
echo "ok: a 0.25-s Escape during slow frames quits"

# The fallback question on a screen whose depth cannot be switched.
stop_x
wineserver -k 2>/dev/null
APP_PID=""
start_x_depth() {
    Xvfb -displayfd 3 -screen 0 "1280x800x16" -nolisten tcp -noreset 3>"$OUT/display" >"$OUT/xvfb.log" 2>&1 &
    XVFB_PID=$!
    for _ in $(seq 100); do
        n=$(cat "$OUT/display" 2>/dev/null)
        [ -n "$n" ] && export DISPLAY=":$n" && xdpyinfo >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    fail "no 16-bit X server"
}
start_x_depth
start_wine
wait_window escapement >/dev/null || fail "the question did not appear on the 16-bit screen"
sleep 1
xdotool key y                       # full screen, please
question=""
for _ in $(seq 100); do
    question=$(windows ERROR | tail -n 1)
    [ -n "$question" ] && break
    sleep 0.1
done
[ -n "$question" ] || { cleanup_sound; fail "no fallback question"; }
sleep 1
shot "$OUT/fallback.png"
xdotool key n                       # no window either: "we are closing."
closing=""
for _ in $(seq 100); do
    closing=$(windows ERROR | grep -v "^${question%% *} " | tail -n 1)
    [ -n "$closing" ] && break
    sleep 0.1
done
[ -n "$closing" ] || { cleanup_sound; fail "no closing message after refusing the fallback"; }
sleep 1
shot "$OUT/closing.png"
xdotool key Return
wait_exit 20
[ "$code" = "1" ] || { cleanup_sound; fail "exit code $code after refusing the fallback, not 1"; }
echo "ok: fallback question and closing message ($OUT)"

# With --fullscreen nobody is there to answer: a window with a drawing area
# of the desktop's size (its frame reaches past the screen), and no box.
start_wine --fullscreen
id=""
for _ in $(seq 200); do
    [ -n "$(windows ERROR)" ] && { cleanup_sound; fail "--fullscreen showed a box on the 16-bit screen"; }
    id=$(windows escapement | awk '{ split($2, s, "x"); if (s[1] >= 1280) print $1 }' | tail -n 1)
    [ -n "$id" ] && break
    sleep 0.1
done
[ -n "$id" ] || { cleanup_sound; fail "--fullscreen gave no window on the 16-bit screen"; }
sleep 2
[ -z "$(windows ERROR)" ] || { cleanup_sound; fail "--fullscreen showed a box on the 16-bit screen"; }
shot "$OUT/fallback-unasked.png"
quit_with_escape "$id" 20 "after the unasked fall-back"
cleanup_sound
grep -q "using a window instead" "$OUT/app.log" || fail "no line about the fall-back: $(cat "$OUT/app.log")"
echo "ok: --fullscreen on the 16-bit screen takes a window without asking"
