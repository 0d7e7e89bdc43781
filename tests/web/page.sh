#!/bin/sh
# The page as a person opens it: the start button, the show on the canvas
# (screenshots with something drawn, the heard position moving on), and the
# first six seconds the worklet played are xmrender --rules intro --seconds 6
# of the song; then the keys: full screen on a click, Escape leaving it, then
# ending the show. Chromium has WebAssembly's SIMD, so the page loads its
# SIMD build; a second run, with the browser's SIMD hidden from the page,
# loads the plain build and plays the same bytes.
. "$(dirname "$0")/lib.sh"
: "${XMRENDER:?}" "${SONG:?}"
need_browser
web_build escapement
web_build escapement-simd128
serve_web

frames=264600 # six seconds
# The intro plays its song by the intro's rules.
"$XMRENDER" -q --rules intro --seconds 6 "$SONG" "$OUT/six.wav" || fail "xmrender --rules intro --seconds 6"
want=$(python3 "$SRC/tests/web/fnv.py" "$OUT/six.wav")

(cd "$SRC/tests/web" && node page.mjs --plain "$URL/index.html" "$OUT/plain" $frames 6) >"$OUT/plain.txt" 2>"$OUT/plain.err" ||
    { cat "$OUT/plain.err" "$OUT/plain/console.log" >&2; fail "the page without SIMD failed"; }
cat "$OUT/plain.txt"
grep -qx "program escapement.wasm" "$OUT/plain.txt" || fail "without SIMD the page did not load the plain build alone: $(grep ^program "$OUT/plain.txt")"
got=$(awk '$1 == "hash" { print $2 }' "$OUT/plain.txt")
[ "$got" = "$want" ] || fail "without SIMD the worklet played sound hashing $got, xmrender's hashes $want"

(cd "$SRC/tests/web" && node page.mjs "$URL/index.html" "$OUT" $frames 6 20) >"$OUT/page.txt" 2>"$OUT/page.err" ||
    { cat "$OUT/page.err" "$OUT/console.log" >&2; fail "the page failed"; }
cat "$OUT/page.txt"
grep -qx "program escapement-simd128.wasm" "$OUT/page.txt" || fail "the page did not load the SIMD build alone: $(grep ^program "$OUT/page.txt")"
got=$(awk '$1 == "hash" { print $2 }' "$OUT/page.txt")
[ "$got" = "$want" ] || fail "the worklet played sound hashing $got, xmrender's hashes $want"
heard6=$(awk '$1 == "shot" && $2 == 6 { print $5 }' "$OUT/page.txt")
heard20=$(awk '$1 == "shot" && $2 == 20 { print $5 }' "$OUT/page.txt")
[ "${heard6:-0}" -gt $((4 * 44100)) ] && [ "${heard20:-0}" -gt "$((${heard6:-0} + 12 * 44100))" ] ||
    fail "the heard position does not follow the clock: ${heard6:-none} frames at 6 s, ${heard20:-none} at 20 s"
# The titles, and the clockwork.
for t in 6 20; do
    lit=$(convert "$OUT/page-$t.png" -format "%[fx:mean]" info:)
    awk -v m="$lit" 'BEGIN { exit !(m > 0.01) }' || fail "the page at $t s is dark (mean $lit)"
done
# The keys as on the desktop, with full screen the page's own.
expect() { # expect LINE: page.mjs printed LINE
    grep -qx "$1" "$OUT/page.txt" || fail "want '$1' from the page, got: $(grep "^$(echo "$1" | cut -d' ' -f1)" "$OUT/page.txt")"
}
expect "fullscreen click true"
heard=$(awk '$1 == "fullscreen" && $2 == "escape" { print $NF }' "$OUT/page.txt")
expect "fullscreen escape false ended false heard $heard"
[ "${heard:-0}" -gt 22050 ] || fail "the show stood still after Escape left full screen (${heard:-no} frames heard in a second)"
expect "prevented F1 true F3 true A false"
expect "escape ended true"
echo "ok: the page plays, with SIMD and without; the worklet's first six seconds are xmrender's; Escape leaves full screen, then ends the show"

