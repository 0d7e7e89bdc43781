#!/bin/sh
# Writes the two release archives into DIST:
#   escapement-VERSION-win32.zip         escapement.exe, escapement.nfo,
#                                        FILE_ID.DIZ, escapement.png (800 x 500),
#                                        font-license.txt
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
released=$(date -u -d "@$epoch" +%Y-%m-%d)
# The notes' contact line: the project's home, where it is published.
home="${ESCAPEMENT_HOME:-the escapement developers, at the project's home}"
home=$(printf '%s' "$home" | sed 's/[&|\\]/\\&/g')

stage="$build/release"
rm -rf "$stage"
win="$stage/win32"
linux="$stage/escapement-$version-linux-x86_64"
mkdir -p "$win" "$linux" "$stage/shot"

# The screenshot: the clockwork with a typewriter page, at 26 seconds.
xvfb-run -a -s "-screen 0 1024x768x24" "$build/escapement-capture" --quiet --times 26 --size 800x500 --fps 30 \
  --out "$stage/shot" >"$stage/shot.log" 2>&1 || { cat "$stage/shot.log" >&2; exit 1; }

for d in "$win" "$linux"; do
  sed -e "s/@VERSION@/$version/g" -e "s/@DATE@/$released/g" -e "s|@HOME@|$home|g" \
    "$here/release/escapement.nfo" >"$d/escapement.nfo"
  cp "$top/assets/FONT-LICENSE" "$d/font-license.txt"
  cp "$stage/shot/frame-26.png" "$d/escapement.png"
done
cp "$windows/escapement.exe" "$win/escapement.exe"
strip -o "$linux/escapement" "$build/escapement"
sed "s/@VERSION@/$version/g" "$here/release/INSTALL.txt" >"$linux/INSTALL.txt"
# The short description archive sites read first, one for each archive.
diz() { # PLATFORM EXECUTABLE OUTPUT
  sed -e "s/@VERSION@/$version/g" -e "s/@DATE@/$released/g" -e "s/@PLATFORM@/$1/g" \
    -e "s/@SIZE@/$((($(wc -c <"$2") + 1023) / 1024))/g" "$here/release/FILE_ID.DIZ" >"$3"
}
diz "Windows (escapement.exe)" "$win/escapement.exe" "$win/FILE_ID.DIZ"
diz "Linux x86-64 (SDL 2)" "$linux/escapement" "$linux/FILE_ID.DIZ"

# Fixed modes and times for everything that goes in.
find "$win" "$linux" -type f -exec chmod 644 {} +
chmod 755 "$win/escapement.exe" "$linux/escapement" "$linux"
find "$win" "$linux" -exec touch -h -d "@$epoch" {} +

zip="$dist/escapement-$version-win32.zip"
tgz="$dist/escapement-$version-linux-x86_64.tar.gz"
rm -f "$zip" "$tgz"
# -X: no owners or extra times; DOS times are local, so UTC throughout.
(cd "$win" && TZ=UTC zip -q -X -D -9 "$zip" FILE_ID.DIZ escapement.exe escapement.nfo escapement.png font-license.txt)
(cd "$stage" && tar --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$epoch" --format=ustar \
  -cf - "$(basename "$linux")" | gzip -9 -n >"$tgz")
ls -l "$zip" "$tgz"
