#!/bin/sh
# The capture page in headless Chromium against the native capture tool: at
# a few times in each section, and after the keys, the song position is the
# same, and the pixels are within 16 levels of the native ones on the share
# each section holds.
. "$(dirname "$0")/lib.sh"
: "${BUILD:?}"
need_browser
command -v xvfb-run >/dev/null || { echo "SKIP: no xvfb-run"; exit 77; }
web_build escapement-capture
serve_web

# time:section:least share within 16 levels (per cent). After the last
# clockwork shot the keys are pressed as on the desktop: F3 (textures off,
# wireframe), then F1 (the frame statistics) and F2 (the hidden rim text);
# the wireframe's thin lines are drawn by each GL's own line rules.
cases="3:titles:99.5 8:titles:99.5 12:logo:99.5 16:logo:99.5 20:clockwork:99.5 30:clockwork:99.5 40:clockwork:99.5
45:wireframe:98.5 50:wireframe+keys:98.5"
keys="F3@43,F1@48,F2@48"
times=$(for c in $cases; do printf '%s,' "${c%%:*}"; done | sed 's/,$//')
fps=30

xvfb-run -a -s "-screen 0 1024x768x24" "$BUILD/escapement-capture" --times "$times" --keys "$keys" --fps $fps --out "$OUT/native" --quiet \
    >"$OUT/native.txt" 2>"$OUT/native.err" || { cat "$OUT/native.err" >&2; fail "the native capture failed"; }
(cd "$SRC/tests/web" && node capture.mjs "$URL/capture.html?times=$times&keys=$keys&fps=$fps" "$OUT/web") >"$OUT/web.txt" 2>"$OUT/web.err" ||
    { cat "$OUT/web.err" "$OUT/web/console.log" >&2; fail "the web capture failed"; }

status=0
for c in $cases; do
    t=${c%%:*}
    rest=${c#*:}
    section=${rest%%:*}
    least=${rest#*:}
    native=$(awk -v f="frame-$t.png" '$1 ~ "/" f "$" { print $2, $3 }' "$OUT/native.txt")
    web=$(awk -v t="$t" '$1 == t { print $2, $3 }' "$OUT/web.txt")
    [ -n "$native" ] && [ "$native" = "$web" ] || { echo "FAIL: at $t s the native capture shows $native, the web one $web" >&2; status=1; }
    figures=$(python3 "$SRC/tests/web/compare_frames.py" 800x500 "$OUT/native/frame-$t.png" "$OUT/web/$t.rgb" "$OUT/web/$t.png") || fail "comparing the frames at $t s: $figures"
    set -- $figures
    echo "$t s ($section, $web): $1 % within 2 levels, $2 % within 16, largest difference $3"
    awk -v got="$2" -v least="$least" 'BEGIN { exit !(got >= least) }' ||
        { echo "FAIL: at $t s ($section) only $2 % of the pixels are within 16 levels (want $least %)" >&2; status=1; }
done
exit $status
