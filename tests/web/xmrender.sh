#!/bin/sh
# The WebAssembly xmrender under node writes the native xmrender's bytes: the
# whole song of every fetched module, of the intro's song and of an IT with
# resonant filters (FILTER_SONG writes it), the positions file, an exact
# --seconds span, and standard output into a pipe and a file; and the second
# build, with WebAssembly's SIMD, the same bytes.
. "$(dirname "$0")/lib.sh"
: "${XMRENDER:?}" "${MODULES:?}" "${SONG:?}" "${FILTER_SONG:?}"
need_toolchain
web_build xmrender
WASM="$WEB_BUILD/xmrender.js"

same() { # same NAME: native and wasm outputs NAME.native and NAME.wasm are equal
    cmp -s "$OUT/$1.native" "$OUT/$1.wasm" || fail "$1: the web build's bytes differ ($(cmp "$OUT/$1.native" "$OUT/$1.wasm" 2>&1 | head -1))"
}

"$FILTER_SONG" "$OUT/filters.it" || fail "writing the filter song"
count=0
for module in "$SONG" "$OUT/filters.it" "$MODULES"/*; do
    [ -f "$module" ] || continue
    name=$(basename "$module")
    rm -f "$OUT/$name.native" "$OUT/$name.wasm"
    "$XMRENDER" -q --positions "$OUT/$name.pos.native" "$module" "$OUT/$name.native" || fail "$name: native xmrender failed"
    node_run "$WASM" -q --positions "$OUT/$name.pos.wasm" "$module" "$OUT/$name.wasm" || fail "$name: web xmrender failed"
    same "$name"
    same "$name.pos"
    # A file it makes is readable as the native one's is.
    [ "$(stat -c %a "$OUT/$name.wasm")" = "$(stat -c %a "$OUT/$name.native")" ] || fail "$name: the web build's file mode $(stat -c %a "$OUT/$name.wasm")"
    rm -f "$OUT/$name.native" "$OUT/$name.wasm"
    count=$((count + 1))
done
[ "$count" -ge 3 ] || fail "only $count modules in $MODULES (make modules fetches them)"

# An exact span, and standard output: a pipe cannot be rewound, a file can.
"$XMRENDER" -q --seconds 7.25 "$SONG" "$OUT/span.native"
node_run "$WASM" -q --seconds 7.25 "$SONG" "$OUT/span.wasm" || fail "web xmrender --seconds"
same span
"$XMRENDER" -q "$SONG" - | cat >"$OUT/pipe.native"
node_run "$WASM" -q "$SONG" - | cat >"$OUT/pipe.wasm" || fail "web xmrender to a pipe"
same pipe
"$XMRENDER" -q "$SONG" - >"$OUT/redirect.native"
node_run "$WASM" -q "$SONG" - >"$OUT/redirect.wasm" || fail "web xmrender to a file on standard output"
same redirect

# The second build, mixing with WebAssembly's SIMD: the same bytes on every
# module under both rule sets, and its mixer says so.
web_build xmrender_simd128
SIMD="$WEB_BUILD/xmrender-simd128.js"
node_run "$SIMD" --help | grep -q "^mixer: simd128" || fail "the SIMD build does not mix with SIMD"
for module in "$SONG" "$OUT/filters.it" "$MODULES"/*; do
    [ -f "$module" ] || continue
    name=$(basename "$module")
    for rules in tracker intro; do
        "$XMRENDER" -q --rules $rules "$module" "$OUT/$name.simd.native"
        node_run "$SIMD" -q --rules $rules "$module" "$OUT/$name.simd.wasm" || fail "$name: web xmrender with SIMD failed"
        same "$name.simd"
        rm -f "$OUT/$name.simd.native" "$OUT/$name.simd.wasm"
    done
done
echo "ok: $count modules, the span and standard output give the native bytes; so does the SIMD build"
