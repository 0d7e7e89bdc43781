#!/bin/sh
# tools/release/release.sh on a disk that fills while an archive is written: the
# writer of the archive (zip, then gzip) may write only a few kilobytes, as
# on a full disk. The script fails, the archive it had written before stays
# as it was under its name, and nothing partial is left in the folder; so
# when tar fails where no new file can be made. The Windows executable is a
# stand-in: the archives' writing is what is tried. Last, the notes' contact
# line, from ESCAPEMENT_HOME.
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
# tar failing on a disk with no room for a new file: the script cannot
# leave itself a note there, and says so all the same. The folder is a small
# file system of its own (a tmpfs in a private mount namespace, where the
# kernel lets this user make one) with room for the archives' bytes and a
# few files; the stand-in tar writes its archive, then takes the last free
# file entries and fails.
note="no private mount namespace here"
if unshare -rm true 2>/dev/null; then
    note=""
    rm -f "$OUT/bin/"*
    printf '#!/bin/sh\n%s "$@" || exit\ni=0\nwhile : 2>/dev/null >"$FILL/$i"; do i=$((i + 1)); done\nexit 2\n' \
        "$(command -v tar)" >"$OUT/bin/tar"
    chmod 755 "$OUT/bin/tar"
    rm -rf "$OUT/small" "$OUT/small.result"
    mkdir -p "$OUT/small"
    SOURCE_DATE_EPOCH=1700000000 PATH="$OUT/bin:$PATH" FILL="$OUT/small/fill" unshare -rm sh -c '
        mount -t tmpfs -o size=64m,nr_inodes=64 tmpfs "$1/small" || exit 77
        mkdir "$1/small/dist" "$1/small/fill"
        cp "$1/old.zip" "$1/small/dist/$2"
        cp "$1/old.tgz" "$1/small/dist/$3"
        sh "$4/tools/release/release.sh" "$5" "$1/windows" "$1/small/dist" "$1/windows64" >"$1/release.log" 2>&1
        status=$?
        { echo "status $status"
          cmp -s "$1/small/dist/$2" "$1/old.zip" && echo "zip kept"
          cmp -s "$1/small/dist/$3" "$1/old.tgz" && echo "tgz kept"
          echo "left: $(ls -A "$1/small/dist" | tr "\n" " ")"; } >"$1/small.result"' \
        sh "$OUT" "$zip" "$tgz" "$SRC" "$BUILD"
    [ $? = 77 ] && [ ! -f "$OUT/small.result" ] && note="no tmpfs could be mounted here"
fi
if [ -z "${note:-}" ]; then
    [ -f "$OUT/small.result" ] || fail "the tar case left no result"
    grep -qx "status 0" "$OUT/small.result" && fail "tools/release.sh succeeded though tar failed: $(cat "$OUT/release.log")"
    grep -q "release: tar failed" "$OUT/release.log" || fail "tar's failure was not reported: $(cat "$OUT/release.log")"
    grep -qx "zip kept" "$OUT/small.result" || fail "the old $zip was not kept when tar failed"
    grep -qx "tgz kept" "$OUT/small.result" || fail "the old $tgz was not kept when tar failed"
    grep -qx "left: $tgz $zip " "$OUT/small.result" || fail "tar failed and left: $(grep left "$OUT/small.result")"
    echo "ok: tar failing with no room for a new file: reported, exit $(sed -n 's/^status //p' "$OUT/small.result"), the old archives kept"
else
    echo "note: $note; the tar case on a full file system is not run"
fi

# Whole again: the same archives as before, with the modes they had.
rm -f "$OUT/bin/"*
release || fail "tools/release/release.sh failed: $(tail -n 5 "$OUT/release.log")"
cmp -s "$OUT/dist/$zip" "$OUT/old.zip" && cmp -s "$OUT/dist/$tgz" "$OUT/old.tgz" || fail "the archives changed"
[ "$(stat -c %a "$OUT/dist/$zip") $(stat -c %a "$OUT/dist/$tgz")" = "644 644" ] || fail "modes: $(ls -l "$OUT/dist")"
echo "ok: release archives on a full disk"

# Where ESCAPEMENT_HOME says where the release is published, the notes have
# a contact line saying it, as it was given.
rm -rf "$OUT/dist"
export ESCAPEMENT_HOME='https://example.org/a|b&c\d'
release || fail "tools/release.sh with ESCAPEMENT_HOME failed: $(tail -n 5 "$OUT/release.log")"
contact=$(unzip -p "$OUT/dist/$zip" escapement.nfo | tr -d '\r' | grep CONTACT)
[ "$contact" = '  CONTACT     https://example.org/a|b&c\d' ] || fail "the contact line with ESCAPEMENT_HOME: '$contact'"
echo "ok: a contact line where ESCAPEMENT_HOME is given"
