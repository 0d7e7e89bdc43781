#!/bin/sh
# make release, twice: the two archives hold what a release should (the
# Windows executable, the notes, an 800x500 screenshot; the Linux executable,
# the same notes, what it needs installed), the executable unpacked from the
# zip runs under Wine as the Wine test runs it, and the second run gives the
# same bytes as the first.
. "$(dirname "$0")/lib.sh"
: "${SRC:?}" "${WINDOWS_BUILD:?}"
version=$(cat "$SRC/VERSION")
zip="escapement-$version-win32.zip"
tgz="escapement-$version-linux-x86_64.tar.gz"
if [ ! -x "$WINDOWS_BUILD/escapement.exe" ]; then
    echo "skipped: no Windows executable in $WINDOWS_BUILD (make windows builds it)"
    exit 77
fi

# The outer make's job server is not this make's.
unset MAKEFLAGS MFLAGS MAKELEVEL
for run in first second; do
    rm -rf "$OUT/$run"
    make -s -C "$SRC" release BUILD="$BUILD" WINDOWS_BUILD="$WINDOWS_BUILD" DIST="$OUT/$run" >"$OUT/$run.log" 2>&1 ||
        fail "make release ($run run): $(tail -n 5 "$OUT/$run.log")"
done
for archive in "$zip" "$tgz"; do
    [ -f "$OUT/first/$archive" ] || fail "no $archive"
    cmp -s "$OUT/first/$archive" "$OUT/second/$archive" || fail "two runs of make release give different $archive"
done
echo "ok: two runs give the same $zip and $tgz"

# One version everywhere: the VERSION file, the archives' names, both programs.
[ "$("$BUILD/escapement" --version)" = "escapement $version" ] || fail "escapement --version: $("$BUILD/escapement" --version)"
[ "$("$BUILD/xmrender" --version)" = "xmrender $version" ] || fail "xmrender --version: $("$BUILD/xmrender" --version)"
[ "$("$BUILD/escapement-capture" --version)" = "escapement-capture $version" ] || fail "escapement-capture --version"

# What the archives hold.
[ "$(unzip -Z1 "$OUT/first/$zip" | sort | tr '\n' ' ')" = "escapement.exe escapement.nfo escapement.png font-license.txt " ] ||
    fail "$zip holds: $(unzip -Z1 "$OUT/first/$zip" | tr '\n' ' ')"
top="escapement-$version-linux-x86_64"
[ "$(tar tzf "$OUT/first/$tgz" | sort | tr '\n' ' ')" = "$top/ $top/INSTALL.txt $top/escapement $top/escapement.nfo $top/escapement.png $top/font-license.txt " ] ||
    fail "$tgz holds: $(tar tzf "$OUT/first/$tgz" | tr '\n' ' ')"
web="escapement-$version-web.zip"
cmp -s "$OUT/first/$web" "$OUT/second/$web" || fail "two runs of make release give different $web (or none)"
[ "$(unzip -Z1 "$OUT/first/$web" | LC_ALL=C sort | tr '\n' ' ')" = "README.txt escapement-page.js escapement.js escapement.wasm font-license.txt index.html worklet.js " ] ||
    fail "$web holds: $(unzip -Z1 "$OUT/first/$web" | tr '\n' ' ')"
rm -rf "$OUT/unzip" "$OUT/untar"
mkdir -p "$OUT/unzip" "$OUT/untar"
unzip -q "$OUT/first/$zip" -d "$OUT/unzip"
tar xzf "$OUT/first/$tgz" -C "$OUT/untar"
cmp -s "$OUT/unzip/escapement.nfo" "$OUT/untar/$top/escapement.nfo" || fail "the two archives' notes differ"
cmp -s "$OUT/unzip/escapement.exe" "$WINDOWS_BUILD/escapement.exe" || fail "the zip's executable is not the one built"

# The notes: plain ASCII text with the title, the version and every section.
nfo="$OUT/unzip/escapement.nfo"
LC_ALL=C grep -q '[^ -~]' "$nfo" && fail "escapement.nfo is not plain ASCII"
for line in "version $version" "WHAT IT IS" "STARTING IT" "KEYS" "REQUIREMENTS" "WINDOWS AND WINE" "CREDITS" \
    "--windowed" "--fullscreen" "Escape" "F1" "F2" "F3" "Return" "wine escapement.exe" "DejaVu Sans Mono Bold" \
    "MinGW-w64"; do
    grep -q -- "$line" "$nfo" || fail "escapement.nfo does not say '$line'"
done
[ "$(awk 'length($0) > 78' "$nfo" | wc -l)" = "0" ] || fail "escapement.nfo has lines wider than 78 columns"

# The screenshot: an 800x500 PNG of the show, not a blank frame.
[ "$(identify -format '%m %wx%h' "$OUT/unzip/escapement.png")" = "PNG 800x500" ] ||
    fail "the screenshot is $(identify -format '%m %wx%h' "$OUT/unzip/escapement.png")"
colours=$(convert "$OUT/unzip/escapement.png" -colors 64 -unique-colors -format '%w' info:)
[ "$colours" -gt 16 ] || fail "the screenshot shows $colours colours"

# The Linux executable runs, and INSTALL.txt names the package of every
# library it needs beyond the C and C++ runtimes.
linux="$OUT/untar/$top"
[ "$("$linux/escapement" --version)" = "escapement $version" ] || fail "the Linux executable does not run"
grep -q "$version" "$linux/INSTALL.txt" || fail "INSTALL.txt does not name the version"
for library in $(readelf -d "$linux/escapement" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
    case "$library" in libc.so.*|libm.so.*|libgcc_s.so.*|libstdc++.so.*) continue ;; esac
    path=$(ldd "$linux/escapement" | awk -v l="$library" '$1 == l { print $3 }')
    package=$(dpkg -S "$(readlink -f "$path")" 2>/dev/null | head -n 1 | cut -d: -f1)
    [ -n "$package" ] || package=$(dpkg -S "$path" 2>/dev/null | head -n 1 | cut -d: -f1)
    grep -qw "$package" "$linux/INSTALL.txt" || fail "INSTALL.txt does not name $package (for $library)"
done
echo "ok: the archives hold the executables, the notes, the screenshot and INSTALL.txt"

# The zip's executable, as the Wine test runs it.
stop_x
WINDOWS_EXE="$OUT/unzip/escapement.exe" WINE_PARTS=run OUT="$OUT/wine" sh "$(dirname "$0")/wine.sh" ||
    fail "the zip's executable did not run under Wine"
echo "ok: release ($OUT)"
