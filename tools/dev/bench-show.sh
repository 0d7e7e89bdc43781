#!/bin/sh
# Frame times of the show per section, drawn by escapement-capture at
# 800 x 500 and at 1920 x 1080 on Mesa's software renderer with two threads.
# usage: tools/dev/bench-show.sh [BUILD_DIR] [SECONDS] [SIZES]
# Prints, per section, the frames measured, the mean and worst time to draw
# and present a frame (ms), and how many frames allocated memory while
# drawing (late: after the first three frames of the section). Then, per
# section and size, the show's settled mean frame time against its fill floor
# (bench-floor: the pixels each layer must change, a text's over all its
# layers, with the same blends and textures, on the same renderer and
# threads, drawn over and over while the show runs) and their ratio.
set -eu
build="${1:-build}"
seconds="${2:-40}"
sizes="${3:-800x500 1920x1080}"
tool="$build/escapement-capture"
floor="$build/bench-floor"
[ -x "$tool" ] || { echo "bench-show: $tool not built" >&2; exit 1; }
[ -x "$floor" ] || { echo "bench-show: $floor not built" >&2; exit 1; }
assets="$(dirname "$0")/../../assets"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
: >"$work/floor"

# The floor at one size, into a file: a line per section, its name and mean ms.
floorRun() {
    LIBGL_ALWAYS_SOFTWARE=1 GALLIUM_DRIVER=llvmpipe LP_NUM_THREADS=2 \
        xvfb-run -a -s "-screen 0 1920x1080x24" "$floor" "$assets" "$1" 120 >"$2"
}

for size in $sizes; do
# The floor is drawn over and over while the show runs, and its runs are
# averaged, so that both see the same load: that of a shared machine drifts
# within the minutes the show takes.
rm -f "$work/show-done" "$work/floor-runs"
(
    while [ ! -e "$work/show-done" ]; do
        floorRun "$size" "$work/floor-one"
        cat "$work/floor-one" >>"$work/floor-runs"
    done
) &
floorLoop=$!
LIBGL_ALWAYS_SOFTWARE=1 GALLIUM_DRIVER=llvmpipe LP_NUM_THREADS=2 \
    xvfb-run -a -s "-screen 0 1920x1080x24" \
    "$tool" --times "$seconds" --size "$size" --fps 60 --out "$work" --frame-times "$work/times" >/dev/null
touch "$work/show-done"
wait "$floorLoop"

# Columns: frame, seconds, order, row, milliseconds, allocations. The first
# three frames of each section compile the driver's state for its layers
# (and the song starts in the first frame of the titles); "settled" leaves
# them out.
awk -v size="$size" '
    {
        if ($3 < 0) s = 1; else if ($3 <= 1) s = 2; else if ($3 <= 3) s = 3; else s = 4
        n[s]++; sum[s] += $5; if ($5 > worst[s]) worst[s] = $5
        if (n[s] > 3 && $5 > settled[s]) settled[s] = $5
        if ($6 > 0) { allocFrames[s]++; if (n[s] > 3) lateAlloc[s]++ }
    }
    END {
        name[1] = "before music"; name[2] = "titles"; name[3] = "logo"; name[4] = "clockwork with pages"
        printf "%-21s %6s %8s %9s %9s %8s %12s\n", "section, " size, "frames", "mean ms", "worst ms", "settled", "mean fps", "alloc frames"
        for (s = 1; s <= 4; s++) {
            if (!n[s]) continue
            mean = sum[s] / n[s]
            printf "%-21s %6d %8.2f %9.2f %9.2f %8.1f %6d (%d late)\n", name[s], n[s], mean, worst[s], settled[s], 1000 / mean, allocFrames[s], lateAlloc[s]
        }
    }' "$work/times"

# The show's settled mean per section, beside the floor's at the same size.
awk '{ if ($3 < 0) s = 1; else if ($3 <= 1) s = 2; else if ($3 <= 3) s = 3; else s = 4
       n[s]++; if (n[s] > 3) { m[s]++; sum[s] += $5 } }
     END { for (s = 2; s <= 4; s++) if (m[s]) printf "%d %.3f\n", s, sum[s] / m[s] }' "$work/times" >"$work/show-$size"
awk -F '\t' '{ if (!($1 in n)) name[++k] = $1; n[$1]++; sum[$1] += $2 }
    END { for (i = 1; i <= k; i++) printf "%s\t%.3f\n", name[i], sum[name[i]] / n[name[i]] }' \
    "$work/floor-runs" >"$work/floor-$size"
awk -F '\t' -v size="$size" -v showfile="$work/show-$size" '
    BEGIN { while ((getline line < showfile) > 0) { split(line, f, " "); show[f[1]] = f[2] } }
    { s = NR + 1; if (s in show) printf "%s\t%s\t%.2f\t%.2f\t%.2f\n", $1, size, show[s], $2, show[s] / $2 }
' "$work/floor-$size" >>"$work/floor"
done

echo
printf "%-21s %10s %9s %9s %7s\n" "section (settled)" "size" "show ms" "floor ms" "ratio"
awk -F '\t' '{ printf "%-21s %10s %9.2f %9.2f %6.2fx\n", $1, $2, $3, $4, $5 }' "$work/floor"
