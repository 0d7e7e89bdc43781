#!/bin/sh
# The page before the show, as people open it: served whole, it says what the
# show is and that it flashes, has its icon, and enables its button only once
# the program is ready; opened from the disk, it says that it has to be
# served and how; with the program's WebAssembly missing, damaged or cut
# short, or its script missing, or the transfer of its WebAssembly broken off
# half way (the test server's mode for it), it says which file failed and
# how, and the button stays disabled; in a browser without WebGL the button
# says why the show could not start. Chromium has WebAssembly's SIMD, so the
# program is the SIMD build (escapement-simd128); with SIMD hidden from the
# page it is the plain one, which one case leaves out. Each case is a copy
# of the built page's files; the screenshots are in $OUT.
. "$(dirname "$0")/lib.sh"
need_browser
web_build escapement
web_build escapement-simd128

files="index.html escapement-page.js escapement.js escapement.wasm escapement-simd128.js escapement-simd128.wasm worklet.js favicon.ico"
site="$OUT/site"
rm -rf "$site"
for case in whole "from disk" missing damaged cut script broken-transfer plain-missing; do
    mkdir -p "$site/$case"
    for f in $files; do cp "$WEB_BUILD/$f" "$site/$case/$f"; done
done
program=escapement-simd128
wasm_size=$(stat -c %s "$WEB_BUILD/$program.wasm")
rm "$site/missing/$program.wasm" "$site/plain-missing/escapement.wasm"
# Damaged as when a server's error page is saved in its place: the first
# bytes are not the WebAssembly header.
printf '<!doctype html>' | dd of="$site/damaged/$program.wasm" conv=notrunc status=none
head -c $((wasm_size / 2)) "$WEB_BUILD/$program.wasm" >"$site/cut/$program.wasm"
rm "$site/script/$program.js"
serve_web "$site"

(cd "$SRC/tests/web" && node front.mjs "$OUT" "served=$URL/whole/index.html" "disk=file://$site/from%20disk/index.html" \
    "missing=$URL/missing/index.html" "damaged=$URL/damaged/index.html" "cut=$URL/cut/index.html" \
    "script=$URL/script/index.html" "transfer=$URL/broken-transfer/index.html" "nowebgl=$URL/whole/index.html" \
    "plain-missing=$URL/plain-missing/index.html") >"$OUT/front.txt" 2>"$OUT/front.err" ||
    { cat "$OUT/front.err" "$OUT/console.log" >&2; fail "the page could not be looked at"; }
cat "$OUT/front.txt"

line() { grep "^$1 " "$OUT/front.txt"; }
says() { # says CASE TEXT: the status line of CASE holds TEXT
    grep -qF -- "$2" "$OUT/$1.status" || fail "$1: the page does not say '$2'; it says: $(cat "$OUT/$1.status")"
}
line served | grep -q 'early-disabled true disabled false label "Start the show" icon 32 notice true' ||
    fail "served: want the button disabled before the program came, then enabled, the icon and the notice: $(line served)"
[ "$(tr -d '\n' <"$OUT/served.status")" = "" ] || fail "served: the status line says: $(cat "$OUT/served.status")"
for case in disk missing damaged cut script transfer nowebgl plain-missing; do
    line "$case" | grep -q 'disabled true disabled true .* icon 32 notice true' ||
        fail "$case: want the button disabled throughout, the icon and the notice: $(line "$case")"
done
says disk "has to be served by a web server"
says disk "python3 -m http.server --bind 127.0.0.1 --directory \"$site/from disk/\" 8000"
says disk "http://127.0.0.1:8000/"
says missing "$program.wasm could not be loaded: the server answered 404"
says plain-missing "escapement.wasm could not be loaded: the server answered 404"
for case in damaged cut; do
    says $case "$program.wasm ("
    says $case "bytes) is damaged or cut short"
done
says cut "($((wasm_size / 2)) bytes)"
says script "$program.js could not be loaded"
says transfer "was cut short on its way"
says nowebgl "The show could not start: escapement: "
echo "ok: the page says what it is and that it flashes; its button waits for the program; from the disk, and with a file missing or damaged (of the SIMD build, or of the plain one without SIMD), it says what failed"
