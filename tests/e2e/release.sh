#!/bin/sh
# make release, twice: the two archives hold what a release should (the
# two Windows executables, the notes, an 800x500 screenshot; the Linux
# executable, the same notes, what it needs installed), the executable
# unpacked from the zip that this machine can run runs under Wine as the Wine
# test runs it, and the second run gives the same bytes as the first.
. "$(dirname "$0")/lib.sh"
: "${SRC:?}" "${WINDOWS_BUILD:?}" "${WINDOWS64_BUILD:?}"
version=$(cat "$SRC/VERSION")
zip="escapement-$version-win32.zip"
tgz="escapement-$version-linux-x86_64.tar.gz"
for dir in "$WINDOWS_BUILD" "$WINDOWS64_BUILD"; do
    if [ ! -x "$dir/escapement.exe" ]; then
        echo "skipped: no Windows executable in $dir (make windows builds it)"
        exit 77
    fi
done

# The outer make's job server is not this make's.
unset MAKEFLAGS MFLAGS MAKELEVEL
for run in first second; do
    rm -rf "$OUT/$run"
    make -s -C "$SRC" release BUILD="$BUILD" WINDOWS_BUILD="$WINDOWS_BUILD" WINDOWS64_BUILD="$WINDOWS64_BUILD" DIST="$OUT/$run" >"$OUT/$run.log" 2>&1 ||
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
[ "$(unzip -Z1 "$OUT/first/$zip" | sort | tr '\n' ' ')" = "FILE_ID.DIZ escapement-64bit.exe escapement.exe escapement.nfo escapement.png font-license.txt " ] ||
    fail "$zip holds: $(unzip -Z1 "$OUT/first/$zip" | tr '\n' ' ')"
top="escapement-$version-linux-x86_64"
[ "$(tar tzf "$OUT/first/$tgz" | sort | tr '\n' ' ')" = "$top/ $top/FILE_ID.DIZ $top/INSTALL.txt $top/escapement $top/escapement.nfo $top/escapement.png $top/font-license.txt " ] ||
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
cmp -s "$OUT/unzip/escapement.exe" "$WINDOWS_BUILD/escapement.exe" || fail "the zip's escapement.exe is not the 32-bit one built"
cmp -s "$OUT/unzip/escapement-64bit.exe" "$WINDOWS64_BUILD/escapement.exe" ||
    fail "the zip's escapement-64bit.exe is not the 64-bit one built"

# The release date is the last commit's day.
epoch="${SOURCE_DATE_EPOCH:-$(git -C "$SRC" log -1 --format=%ct 2>/dev/null || echo 315532800)}"
released=$(date -u -d "@$epoch" +%Y-%m-%d)

# Each FILE_ID.DIZ: plain ASCII, at most 45 columns and 10 lines, naming
# the intro and its version, its kind, its archive's platform, the size of
# that archive's executable and the release date.
for archive in zip tgz; do
    if [ $archive = zip ]; then
        diz="$OUT/unzip/FILE_ID.DIZ" exe="$OUT/unzip/escapement.exe" platform="Windows"
    else
        diz="$OUT/untar/$top/FILE_ID.DIZ" exe="$OUT/untar/$top/escapement" platform="Linux x86-64"
    fi
    LC_ALL=C grep -q '[^ -~]' "$diz" && fail "the $archive's FILE_ID.DIZ is not plain ASCII"
    [ "$(wc -l <"$diz")" -le 10 ] || fail "the $archive's FILE_ID.DIZ has $(wc -l <"$diz") lines"
    [ "$(awk 'length($0) > 45' "$diz" | wc -l)" = "0" ] || fail "the $archive's FILE_ID.DIZ is wider than 45 columns"
    kib=$((($(wc -c <"$exe") + 1023) / 1024))
    for line in "escapement $version" "intro" "platform: $platform" "size: *$kib KiB" "released: $released"; do
        grep -q -- "$line" "$diz" || fail "the $archive's FILE_ID.DIZ does not say '$line': $(cat "$diz")"
    done
done
echo "ok: FILE_ID.DIZ in both archives"

# The notes: plain ASCII text with the title, the version, the usual
# fields and every section.
nfo="$OUT/unzip/escapement.nfo"
LC_ALL=C grep -q '[^ -~]' "$nfo" && fail "escapement.nfo is not plain ASCII"
for line in "TITLE  *escapement $version" "TYPE  *real-time" "PLATFORMS  *Windows and Linux" "RELEASED  *$released" \
    "CREDITS  *" "CONTACT  *[a-z]" "--no-vsync" "version $version" "WHAT IT IS" "STARTING IT" "KEYS" "REQUIREMENTS" "WINDOWS AND WINE" "CREDITS" \
    "--windowed" "--fullscreen" "--no-sound" "Escape" "F1" "F2" "F3" "Return" "wine escapement.exe" \
    "Start escapement.exe" "escapement-64bit.exe" "wine64 escapement-64bit.exe" "DejaVu Sans Mono Bold" "MinGW-w64"; do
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

# The zip's executable that this machine can run, as the Wine test runs it
# (it says which, and why).
stop_x
WINDOWS_EXE="$OUT/unzip/escapement.exe" WINDOWS64_EXE="$OUT/unzip/escapement-64bit.exe" WINE_PARTS=run \
    OUT="$OUT/wine" sh "$(dirname "$0")/wine.sh"
status=$?
[ "$status" = 77 ] && exit 77
[ "$status" = 0 ] || fail "the zip's executable did not run under Wine"
echo "ok: release ($OUT)"
