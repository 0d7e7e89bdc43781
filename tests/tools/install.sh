#!/bin/sh
# The player as another program uses it: installed into a fresh prefix, the
# example built against it with pkg-config (shared and static), and its WAV
# the same bytes as xmrender --rules intro's of the same module.
# $BUILD is the build tree, $SRC the source tree, $SONG a module, $MODULES
# the fetched modules (optional), $OUT scratch.
set -eu
: "${BUILD:?}" "${SRC:?}" "${SONG:?}"
OUT="${OUT:-$(mktemp -d)}"
prefix="$OUT/prefix"
rm -rf "$OUT" && mkdir -p "$OUT"
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$BUILD" --prefix "$prefix" >"$OUT/install.log" || fail "cmake --install: $(cat "$OUT/install.log")"
pc=$(find "$prefix" -name escapement-player.pc)
[ -n "$pc" ] || fail "no escapement-player.pc under the prefix"
[ -f "$prefix/include/escapement/player.h" ] || fail "no escapement/player.h under the prefix"
# The module player, where it was built (it needs SDL2 and ncurses).
if [ -x "$BUILD/escapement-play" ]; then
    [ "$("$prefix/bin/escapement-play" --version)" = "escapement-play $(cat "$SRC/VERSION")" ] || fail "no escapement-play under the prefix"
fi
export PKG_CONFIG_PATH="$(dirname "$pc")"
[ "$(pkg-config --modversion escapement-player)" = "$(cat "$SRC/VERSION")" ] || fail "the .pc's version is not VERSION's"
libdir=$(pkg-config --variable=libdir escapement-player)

# Shared: the example in C89, found at run time through its rpath.
cc -std=c89 -pedantic -Wall -Werror "$SRC/examples/render_wav.c" $(pkg-config --cflags --libs escapement-player) \
    -Wl,-rpath,"$libdir" -o "$OUT/render_wav" || fail "the example does not build against the shared library"
# Static: the archive and what it needs.
cc "$SRC/examples/render_wav.c" $(pkg-config --cflags escapement-player) "$libdir/libescapement-player.a" \
    $(pkg-config --static --libs-only-l escapement-player | sed 's/-lescapement-player//') -o "$OUT/render_wav_static" \
    || fail "the example does not build against the static library"

# The shared library exports the interface and nothing else.
extra=$(nm -D --defined-only "$libdir/libescapement-player.so" | awk '{print $3}' | grep -v '^escapement_' || true)
[ -z "$extra" ] || fail "exported beyond the interface: $(echo "$extra" | head -5 | tr '\n' ' ')"

# The example opens modules with the intro's rules: its WAV is xmrender's
# with --rules intro, on the song and on a real MOD and XM where the
# fetched modules are there.
modules=""
for kind in mod xm; do
    [ -d "${MODULES:-}" ] && modules="$modules $(find "$MODULES" -maxdepth 1 -iname "*.$kind" | sort | head -n 1)"
done
for module in "$SONG" $modules; do
    "$BUILD/xmrender" --quiet --rules intro "$module" "$OUT/xmrender.wav" || fail "xmrender failed on $module"
    for program in render_wav render_wav_static; do
        "$OUT/$program" "$module" "$OUT/$program.wav" >"$OUT/$program.log" || fail "$program failed: $(cat "$OUT/$program.log")"
        cmp -s "$OUT/$program.wav" "$OUT/xmrender.wav" || fail "$program's WAV of $module differs from xmrender --rules intro's"
    done
done
echo "installed, built and rendered: $(cat "$OUT/render_wav.log")"
