#!/bin/sh
# make release, twice: first as a person types it in a fresh clone (the
# default build folders and dist/), then as make -C with every folder given.
# The two archives hold what a release should (the two Windows executables,
# the notes, an 800x500 screenshot; the Linux executable, the same notes,
# what it needs installed), the executable unpacked from the zip that this
# machine can run runs under Wine as the Wine test runs it, and the second
# run gives the same bytes as the first.
. "$(dirname "$0")/lib.sh"
: "${SRC:?}" "${WINDOWS_BUILD:?}" "${WINDOWS64_BUILD:?}" "${WEB_BUILD:?}"
version=$(cat "$SRC/VERSION")
zip="escapement-$version-win32.zip"
tgz="escapement-$version-linux-x86_64.tar.gz"
web="escapement-$version-web.zip"
for dir in "$WINDOWS_BUILD" "$WINDOWS64_BUILD"; do
    if [ ! -x "$dir/escapement.exe" ]; then
        echo "skipped: no Windows executable in $dir (make windows builds it)"
        exit 77
    fi
done
[ -f "$WEB_BUILD/CMakeCache.txt" ] || { echo "skipped: no web build in $WEB_BUILD (make web builds it)"; exit 77; }

# The outer make's job server is not this make's.
unset MAKEFLAGS MFLAGS MAKELEVEL
# The clone's own checkout of these sources as they are (their uncommitted
# changes too) has another commit time: both runs take this one.
SOURCE_DATE_EPOCH="${SOURCE_DATE_EPOCH:-$(git -C "$SRC" log -1 --format=%ct)}"
export SOURCE_DATE_EPOCH

# The fresh clone: its build folders are links to the trees the tests built,
# so that make finds them current and the run stays short; everything else
# (the Makefile, the release script and texts, the relative folders it is
# given) is the clone's.
rm -rf "$OUT/clone" "$OUT/first"
# These sources as they are, their uncommitted changes as a commit of their
# own, made before the clone (which copies the objects there are; a commit
# needs a name, which a test machine may not have).
changes=$(GIT_AUTHOR_NAME=test GIT_AUTHOR_EMAIL=test@localhost GIT_COMMITTER_NAME=test GIT_COMMITTER_EMAIL=test@localhost \
    git -C "$SRC" stash create) || fail "git stash create in $SRC"
git clone -q "$SRC" "$OUT/clone" || fail "git clone of $SRC"
[ -z "$changes" ] || git -C "$OUT/clone" checkout -q "$changes" || fail "the clone cannot check out the uncommitted changes"
ln -s "$BUILD" "$OUT/clone/build"
ln -s "$WINDOWS_BUILD" "$OUT/clone/build-windows"
ln -s "$WINDOWS64_BUILD" "$OUT/clone/build-windows64"
ln -s "$WEB_BUILD" "$OUT/clone/build-web"
# The test's own folders are in the environment, where make would take them.
(cd "$OUT/clone" && env -u BUILD -u WINDOWS_BUILD -u WINDOWS64_BUILD -u WEB_BUILD -u DIST make release) >"$OUT/first.log" 2>&1 || fail "make release in a fresh clone: $(tail -n 5 "$OUT/first.log")"
mv "$OUT/clone/dist" "$OUT/first"
rm -rf "$OUT/second"
make -s -C "$SRC" release BUILD="$BUILD" WINDOWS_BUILD="$WINDOWS_BUILD" WINDOWS64_BUILD="$WINDOWS64_BUILD" WEB_BUILD="$WEB_BUILD" \
    DIST="$OUT/second" >"$OUT/second.log" 2>&1 || fail "make release (second run): $(tail -n 5 "$OUT/second.log")"
for archive in "$zip" "$tgz" "$web"; do
    [ -f "$OUT/first/$archive" ] || fail "no $archive"
    cmp -s "$OUT/first/$archive" "$OUT/second/$archive" || fail "two runs of make release give different $archive"
done
echo "ok: make release in a fresh clone; a second run gives the same $zip, $tgz and $web"

# One version everywhere: the VERSION file, the archives' names, both programs.
[ "$("$BUILD/escapement" --version)" = "escapement $version" ] || fail "escapement --version: $("$BUILD/escapement" --version)"
[ "$("$BUILD/xmrender" --version)" = "xmrender $version" ] || fail "xmrender --version: $("$BUILD/xmrender" --version)"
[ "$("$BUILD/escapement-capture" --version)" = "escapement-capture $version" ] || fail "escapement-capture --version"

# What the archives hold.
[ "$(unzip -Z1 "$OUT/first/$zip" | sort | tr '\n' ' ')" = "FILE_ID.DIZ escapement-64bit.exe escapement.exe escapement.nfo escapement.png font-license.txt " ] ||
    fail "$zip holds: $(unzip -Z1 "$OUT/first/$zip" | tr '\n' ' ')"
top="escapement-$version-linux-x86_64"
[ "$(tar tzf "$OUT/first/$tgz" | sort | tr '\n' ' ')" = "$top/ $top/FILE_ID.DIZ $top/INSTALL.txt $top/escapement $top/escapement-play $top/escapement.nfo $top/escapement.png $top/font-license.txt " ] ||
    fail "$tgz holds: $(tar tzf "$OUT/first/$tgz" | tr '\n' ' ')"
[ "$(unzip -Z1 "$OUT/first/$web" | LC_ALL=C sort | tr '\n' ' ')" = "README.txt escapement-page.js escapement-simd128.js escapement-simd128.wasm escapement.js escapement.wasm favicon.ico font-license.txt index.html worklet.js " ] ||
    fail "$web holds: $(unzip -Z1 "$OUT/first/$web" | tr '\n' ' ')"
unzip -p "$OUT/first/$web" README.txt | grep -q -- "python3 -m http.server --bind 127.0.0.1" ||
    fail "the web archive's README does not serve on the local address alone"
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
# text FILE: FILE's lines, each checked to end in CR LF, without the CR.
text() {
    [ "$(grep -c "$(printf '\r')\$" "$1")" = "$(wc -l <"$1")" ] && [ -z "$(tail -c 1 "$1" | tr -d '\n')" ] ||
        fail "$1 does not end every line in CR LF"
    tr -d '\r' <"$1" >"$1.txt"
}
for archive in zip tgz; do
    if [ $archive = zip ]; then
        diz="$OUT/unzip/FILE_ID.DIZ" exe="$OUT/unzip/escapement.exe" platform="Windows"
    else
        diz="$OUT/untar/$top/FILE_ID.DIZ" exe="$OUT/untar/$top/escapement" platform="Linux x86-64"
    fi
    text "$diz"
    diz="$diz.txt"
    LC_ALL=C grep -q '[^ -~]' "$diz" && fail "the $archive's FILE_ID.DIZ is not plain ASCII"
    [ "$(wc -l <"$diz")" -le 10 ] || fail "the $archive's FILE_ID.DIZ has $(wc -l <"$diz") lines"
    [ "$(awk 'length($0) > 45' "$diz" | wc -l)" = "0" ] || fail "the $archive's FILE_ID.DIZ is wider than 45 columns"
    kib=$((($(wc -c <"$exe") + 1023) / 1024))
    for line in "escapement $version" "intro" "platform: $platform" "size: *$kib KiB" "released: $released"; do
        grep -q -- "$line" "$diz" || fail "the $archive's FILE_ID.DIZ does not say '$line': $(cat "$diz")"
    done
done
echo "ok: FILE_ID.DIZ in both archives"

# The notes: plain ASCII text in CR LF lines with the title, the version,
# the usual fields and every section; no contact line (none is given).
nfo="$OUT/unzip/escapement.nfo"
text "$nfo"
nfo="$nfo.txt"
LC_ALL=C grep -q '[^ -~]' "$nfo" && fail "escapement.nfo is not plain ASCII"
for line in "TITLE  *escapement $version" "TYPE  *real-time" "PLATFORMS  *Windows and Linux" "RELEASED  *$released" \
    "CREDITS  *" "--no-vsync" "version $version" "WHAT IT IS" "STARTING IT" "KEYS" "REQUIREMENTS" "WINDOWS AND WINE" "CREDITS" \
    "--windowed" "--fullscreen" "--no-sound" "Escape" "F1" "F2" "F3" "Return" "wine escapement.exe" \
    "Start escapement.exe" "escapement-64bit.exe" "wine64 escapement-64bit.exe" "DejaVu Sans Mono Bold" "MinGW-w64"; do
    grep -q -- "$line" "$nfo" || fail "escapement.nfo does not say '$line'"
done
[ "$(awk 'length($0) > 78' "$nfo" | wc -l)" = "0" ] || fail "escapement.nfo has lines wider than 78 columns"
grep -q CONTACT "$nfo" && fail "escapement.nfo has a contact line, though ESCAPEMENT_HOME gave none: $(grep CONTACT "$nfo")"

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
