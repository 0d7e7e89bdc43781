#!/bin/sh
# tools/release/release.sh on a disk that fills while an archive is written: the
# writer of the archive (zip, then gzip) may write only a few kilobytes, as
# on a full disk. The script fails, the archive it had written before stays
# as it was under its name, and nothing partial is left in the folder. The
# Windows executable is a stand-in: the archives' writing is what is tried.
. "$(dirname "$0")/lib.sh"
: "${SRC:?}"
version=$(cat "$SRC/VERSION")
zip="escapement-$version-win32.zip"
tgz="escapement-$version-linux-x86_64.tar.gz"
rm -rf "$OUT/windows" "$OUT/windows64" "$OUT/dist" "$OUT/bin"
mkdir -p "$OUT/windows" "$OUT/windows64" "$OUT/dist" "$OUT/bin"
printf 'MZ stand-in\n' >"$OUT/windows/escapement.exe"
printf 'MZ stand-in, 64-bit\n' >"$OUT/windows64/escapement.exe"
chmod 755 "$OUT/windows/escapement.exe" "$OUT/windows64/escapement.exe"

# full TOOL: a TOOL first in PATH that can write 16 KB files at most.
full() {
    rm -f "$OUT/bin/"*
    real=$(command -v "$1")
    printf '#!/bin/sh\nulimit -f 32\nexec %s "$@"\n' "$real" >"$OUT/bin/$1"
    chmod 755 "$OUT/bin/$1"
}
release() {
    SOURCE_DATE_EPOCH=1700000000 PATH="$OUT/bin:$PATH" sh "$SRC/tools/release/release.sh" "$BUILD" "$OUT/windows" "$OUT/dist" "$OUT/windows64" >"$OUT/release.log" 2>&1
}

rm -f "$OUT/bin/"*
release || fail "tools/release/release.sh failed: $(tail -n 5 "$OUT/release.log")"
cp "$OUT/dist/$zip" "$OUT/old.zip"
cp "$OUT/dist/$tgz" "$OUT/old.tgz"
[ "$(stat -c %s "$OUT/old.zip")" -gt 16384 ] && [ "$(stat -c %s "$OUT/old.tgz")" -gt 16384 ] ||
    fail "the archives are too small for the test"

for tool in zip gzip; do
    full "$tool"
    release && fail "tools/release/release.sh succeeded with $tool on a full disk"
    cmp -s "$OUT/dist/$zip" "$OUT/old.zip" || fail "the old $zip was not kept when $tool failed"
    cmp -s "$OUT/dist/$tgz" "$OUT/old.tgz" || fail "the old $tgz was not kept when $tool failed"
    [ "$(ls -A "$OUT/dist" | tr '\n' ' ')" = "$tgz $zip " ] || fail "$tool failed and left: $(ls -A "$OUT/dist" | tr '\n' ' ')"
    echo "ok: $tool on a full disk: exit 1, the old archives kept, nothing partial left"
done
# Whole again: the same archives as before, with the modes they had.
rm -f "$OUT/bin/"*
release || fail "tools/release/release.sh failed: $(tail -n 5 "$OUT/release.log")"
cmp -s "$OUT/dist/$zip" "$OUT/old.zip" && cmp -s "$OUT/dist/$tgz" "$OUT/old.tgz" || fail "the archives changed"
[ "$(stat -c %a "$OUT/dist/$zip") $(stat -c %a "$OUT/dist/$tgz")" = "644 644" ] || fail "modes: $(ls -l "$OUT/dist")"
echo "ok: release archives on a full disk"
