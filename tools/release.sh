#!/bin/sh
# Writes the two release archives into DIST:
#   escapement-VERSION-win32.zip         escapement.exe, escapement.nfo,
#                                        escapement.png (800 x 500), font-license.txt
#   escapement-VERSION-linux-x86_64.tar.gz
#                                        escapement-VERSION-linux-x86_64/ with the
#                                        executable, the same notes and pictures,
#                                        INSTALL.txt (what it needs installed)
# VERSION is the VERSION file's. The archives are reproducible: every file
# carries the time of the last commit (or SOURCE_DATE_EPOCH), in a fixed
# order, with fixed owners and modes, so the same commit gives the same bytes.
# usage: tools/release.sh BUILD_DIR WINDOWS_BUILD_DIR DIST_DIR
set -eu
build="$1"
windows="$2"
mkdir -p "$3"
dist=$(cd "$3" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
top=$(dirname "$here")
version=$(cat "$top/VERSION")
for f in "$build/escapement" "$build/escapement-capture" "$windows/escapement.exe"; do
  [ -x "$f" ] || { echo "release: $f is not built" >&2; exit 1; }
done
epoch="${SOURCE_DATE_EPOCH:-$(git -C "$top" log -1 --format=%ct 2>/dev/null || echo 315532800)}"

stage="$build/release"
rm -rf "$stage"
win="$stage/win32"
linux="$stage/escapement-$version-linux-x86_64"
mkdir -p "$win" "$linux" "$stage/shot"

# The screenshot: the clockwork with a typewriter page, at 26 seconds.
xvfb-run -a -s "-screen 0 1024x768x24" "$build/escapement-capture" --quiet --times 26 --size 800x500 --fps 30 \
  --out "$stage/shot" >"$stage/shot.log" 2>&1 || { cat "$stage/shot.log" >&2; exit 1; }

for d in "$win" "$linux"; do
  sed "s/@VERSION@/$version/g" "$here/release/escapement.nfo" >"$d/escapement.nfo"
  cp "$top/assets/FONT-LICENSE" "$d/font-license.txt"
  cp "$stage/shot/frame-26.png" "$d/escapement.png"
done
cp "$windows/escapement.exe" "$win/escapement.exe"
strip -o "$linux/escapement" "$build/escapement"
sed "s/@VERSION@/$version/g" "$here/release/INSTALL.txt" >"$linux/INSTALL.txt"

# Fixed modes and times for everything that goes in.
find "$win" "$linux" -type f -exec chmod 644 {} +
chmod 755 "$win/escapement.exe" "$linux/escapement" "$linux"
find "$win" "$linux" -exec touch -h -d "@$epoch" {} +

zip="$dist/escapement-$version-win32.zip"
tgz="$dist/escapement-$version-linux-x86_64.tar.gz"
rm -f "$zip" "$tgz"
# -X: no owners or extra times; DOS times are local, so UTC throughout.
(cd "$win" && TZ=UTC zip -q -X -D -9 "$zip" escapement.exe escapement.nfo escapement.png font-license.txt)
(cd "$stage" && tar --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$epoch" --format=ustar \
  -cf - "$(basename "$linux")" | gzip -9 -n >"$tgz")
ls -l "$zip" "$tgz"

# With a fourth argument, the web build (make web): escapement-VERSION-web.zip
# holds the page and its files, a README on serving them and the font licence.
if [ $# -ge 4 ]; then
  webbuild="$4"
  webstage="$stage/web"
  mkdir -p "$webstage"
  for f in index.html escapement-page.js escapement.js escapement.wasm worklet.js; do
    [ -f "$webbuild/$f" ] || { echo "release: $webbuild/$f is not built" >&2; exit 1; }
    cp "$webbuild/$f" "$webstage/$f"
  done
  sed "s/@VERSION@/$version/g" "$here/release/WEB-README.txt" >"$webstage/README.txt"
  cp "$top/assets/FONT-LICENSE" "$webstage/font-license.txt"
  find "$webstage" -type f -exec chmod 644 {} +
  find "$webstage" -exec touch -h -d "@$epoch" {} +
  webzip="$dist/escapement-$version-web.zip"
  rm -f "$webzip"
  (cd "$webstage" && TZ=UTC zip -q -X -D -9 "$webzip" README.txt escapement-page.js escapement.js escapement.wasm \
    font-license.txt index.html worklet.js)
  ls -l "$webzip"
fi
