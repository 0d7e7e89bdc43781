#!/bin/sh
# The video's wall time: make video's capture (1920 x 1080, 60 frames a
# second, H.264 and AAC, the notice card and the fade) with one worker and
# with one per core, side by side in one run.
# usage: tools/dev/bench-video.sh [BUILD_DIR]
# VIDEO_BENCH_TO=S ends both videos at S seconds instead of the whole show.
set -eu
build="${1:-build}"
tool="$build/escapement-capture"
[ -x "$tool" ] || { echo "bench-video: $tool not built" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cores=$(nproc)
span=""
[ -n "${VIDEO_BENCH_TO:-}" ] && span="--to $VIDEO_BENCH_TO"

printf "%-28s %8s %10s %9s\n" "video, 1920x1080 at 60 fps" "workers" "wall s" "speed-up"
one=""
for workers in 1 "$cores"; do
    start=$(date +%s.%N)
    # shellcheck disable=SC2086
    xvfb-run -a -s "-screen 0 1920x1080x24" "$tool" --quiet --video "$work/video-$workers.mp4" --size 1920x1080 \
        --fps 60 --notice --rate 48000 --workers "$workers" $span >"$work/log" 2>&1 || { cat "$work/log" >&2; exit 1; }
    wall=$(echo "$(date +%s.%N) $start" | awk '{ printf "%.1f", $1 - $2 }')
    [ -z "$one" ] && one=$wall
    frames=$(ffprobe -v error -count_packets -select_streams v -show_entries stream=nb_read_packets -of csv=p=0 \
        "$work/video-$workers.mp4")
    printf "%-28s %8d %10s %8.2fx\n" "$frames frames" "$workers" "$wall" "$(echo "$one $wall" | awk '{ print $1 / $2 }')"
done
