#!/bin/sh
# Writes the two release archives into DIST:
#   escapement-VERSION-win32.zip         escapement.exe (32-bit, every Windows),
#                                        escapement-64bit.exe, escapement.nfo,
#                                        FILE_ID.DIZ, escapement.png (800 x 500),
#                                        font-license.txt
#   escapement-VERSION-linux-x86_64.tar.gz
#                                        escapement-VERSION-linux-x86_64/ with the
#                                        executable, the same notes and pictures,
#                                        INSTALL.txt (what it needs installed)
# VERSION is the VERSION file's. The archives are reproducible: every file
# carries the time of the last commit (or SOURCE_DATE_EPOCH), in a fixed
# order, with fixed owners and modes, so the same commit gives the same bytes.
# The notes and FILE_ID.DIZ have CR LF line ends; ESCAPEMENT_HOME, where
# set, is the notes' contact line. A failure leaves DIST as it was.
# usage: tools/release/release.sh BUILD_DIR WINDOWS_BUILD_DIR DIST_DIR [WINDOWS64_BUILD_DIR [WEB_BUILD_DIR]]
# (the 64-bit build is in build-windows64 beside the 32-bit one by default)
set -eu
# Every folder is taken as absolute: the script changes folder before zip
# and tar are given the staging folder.
absolute() { case "$1" in /*) printf '%s\n' "$1" ;; *) printf '%s/%s\n' "$PWD" "$1" ;; esac; }
build=$(absolute "$1")
windows=$(absolute "$2")
windows64=$(absolute "${4:-$(dirname "$windows")/build-windows64}")
mkdir -p "$3"
dist=$(cd "$3" && pwd)
# From here on every failure says so on standard error and ends the script
# with a status other than 0, however little the disk can take.
partial=""
trap 'status=$?; rm -f $partial; [ $status = 0 ] || echo "release: failed (status $status); the archives in $dist are as they were" >&2' EXIT
trap 'exit 1' HUP INT TERM
here=$(cd "$(dirname "$0")" && pwd)
top=$(dirname "$(dirname "$here")")
version=$(cat "$top/VERSION")
for f in "$build/escapement" "$build/escapement-capture" "$build/escapement-play" "$windows/escapement.exe" "$windows64/escapement.exe"; do
  [ -x "$f" ] || { echo "release: $f is not built" >&2; exit 1; }
done
epoch="${SOURCE_DATE_EPOCH:-$(git -C "$top" log -1 --format=%ct 2>/dev/null || echo 315532800)}"
released=$(date -u -d "@$epoch" +%Y-%m-%d)
# The notes' contact line, ESCAPEMENT_HOME: where the release is published.
# Without one the notes have no contact line.
home=$(printf '%s' "${ESCAPEMENT_HOME:-}" | sed 's/[&|\\]/\\&/g')
if [ -n "$home" ]; then contact="s|@HOME@|$home|g"; else contact="/@HOME@/d"; fi
# The notes and the short description with the line ends of the systems
# whose viewers read them (CR LF).
crlf='s/$/\r/'

stage="$build/release"
rm -rf "$stage"
win="$stage/win32"
linux="$stage/escapement-$version-linux-x86_64"
mkdir -p "$win" "$linux" "$stage/shot"

# The screenshot: the clockwork with a typewriter page, at 26 seconds.
xvfb-run -a -s "-screen 0 1024x768x24" "$build/escapement-capture" --quiet --times 26 --size 800x500 --fps 30 \
  --out "$stage/shot" >"$stage/shot.log" 2>&1 || { cat "$stage/shot.log" >&2; exit 1; }

for d in "$win" "$linux"; do
  sed -e "s/@VERSION@/$version/g" -e "s/@DATE@/$released/g" -e "$contact" -e "$crlf" "$here/escapement.nfo" >"$d/escapement.nfo"
  cp "$top/assets/FONT-LICENSE" "$d/font-license.txt"
  cp "$stage/shot/frame-26.png" "$d/escapement.png"
done
cp "$windows/escapement.exe" "$win/escapement.exe"
cp "$windows64/escapement.exe" "$win/escapement-64bit.exe"
strip -o "$linux/escapement" "$build/escapement"
strip -o "$linux/escapement-play" "$build/escapement-play"
sed "s/@VERSION@/$version/g" "$here/INSTALL.txt" >"$linux/INSTALL.txt"
# The short description archive sites read first, one for each archive.
diz() { # PLATFORM EXECUTABLE OUTPUT
  sed -e "s/@VERSION@/$version/g" -e "s/@DATE@/$released/g" -e "s/@PLATFORM@/$1/g" \
    -e "s/@SIZE@/$((($(wc -c <"$2") + 1023) / 1024))/g" -e "$crlf" "$here/FILE_ID.DIZ" >"$3"
}
diz "Windows, 32- and 64-bit" "$win/escapement.exe" "$win/FILE_ID.DIZ"
diz "Linux x86-64 (SDL 2)" "$linux/escapement" "$linux/FILE_ID.DIZ"

# Fixed modes and times for everything that goes in.
find "$win" "$linux" -type f -exec chmod 644 {} +
chmod 755 "$win/escapement.exe" "$win/escapement-64bit.exe" "$linux/escapement" "$linux/escapement-play" "$linux"
find "$win" "$linux" -exec touch -h -d "@$epoch" {} +

zip="$dist/escapement-$version-win32.zip"
tgz="$dist/escapement-$version-linux-x86_64.tar.gz"
# Each archive is written under a temporary name beside its own and takes
# that name only when complete: a failed write (a full disk) leaves the old
# archive as it was, and no partial file.
zipPart=$(mktemp --suffix=.zip "$dist/.$(basename "$zip").XXXXXX")
partial="$zipPart"
rm -f "$zipPart" # zip writes a new archive, not into an empty file
# -X: no owners or extra times; DOS times are local, so UTC throughout; -b:
# zip's own temporary file in the staging folder, not beside the archive.
(cd "$win" && TZ=UTC zip -q -X -D -9 -b "$stage" "$zipPart" FILE_ID.DIZ escapement.exe escapement-64bit.exe escapement.nfo escapement.png font-license.txt)
chmod 644 "$zipPart"
mv -f "$zipPart" "$zip"
tgzPart=$(mktemp "$dist/.$(basename "$tgz").XXXXXX")
partial="$tgzPart"
# Both sides of the pipe are checked: the pipe's status is gzip's, and tar's
# comes back through the command's output (descriptor 3), which needs no
# disk space.
tarStatus=$( { { st=0; (cd "$stage" && tar --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$epoch" --format=ustar \
  -cf - "$(basename "$linux")") || st=$?; echo $st >&3; } | gzip -9 -n >"$tgzPart"; } 3>&1) || { echo "release: gzip failed" >&2; exit 1; }
[ "$tarStatus" = 0 ] || { echo "release: tar failed (status $tarStatus)" >&2; exit 1; }
chmod 644 "$tgzPart"
mv -f "$tgzPart" "$tgz"
partial=""
ls -l "$zip" "$tgz"

# With a fifth argument, the web build (make web): escapement-VERSION-web.zip
# holds the page and its files, a README on serving them and the font licence.
if [ $# -ge 5 ]; then
  webbuild=$(absolute "$5")
  webstage="$stage/web"
  mkdir -p "$webstage"
  for f in index.html escapement-page.js escapement.js escapement.wasm escapement-simd128.js escapement-simd128.wasm worklet.js favicon.ico; do
    [ -f "$webbuild/$f" ] || { echo "release: $webbuild/$f is not built" >&2; exit 1; }
    cp "$webbuild/$f" "$webstage/$f"
  done
  sed "s/@VERSION@/$version/g" "$here/WEB-README.txt" >"$webstage/README.txt"
  cp "$top/assets/FONT-LICENSE" "$webstage/font-license.txt"
  find "$webstage" -type f -exec chmod 644 {} +
  find "$webstage" -exec touch -h -d "@$epoch" {} +
  webzip="$dist/escapement-$version-web.zip"
  webPart=$(mktemp --suffix=.zip "$dist/.$(basename "$webzip").XXXXXX")
  partial="$webPart"
  rm -f "$webPart"
  (cd "$webstage" && TZ=UTC zip -q -X -D -9 -b "$stage" "$webPart" README.txt escapement-page.js escapement.js escapement.wasm \
    escapement-simd128.js escapement-simd128.wasm favicon.ico font-license.txt index.html worklet.js)
  chmod 644 "$webPart"
  mv -f "$webPart" "$webzip"
  partial=""
  ls -l "$webzip"
fi
