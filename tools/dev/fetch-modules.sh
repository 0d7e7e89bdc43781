#!/bin/sh
# Fetches real people's modules from Debian data packages into DIR (default:
# build/modules): XMs (lg-criti.xm, and the .zik files of the second package,
# copied as .xm), MODs (the .mod music of the third, 4 and 6 channels) and
# S3Ms (the .s3m music of the next two: Scream Tracker 3's and Impulse
# Tracker's) and ITs (the .it music of the last two: sample mode, and
# instruments of the old layout).
# Quiet and quick when they are there already.
# usage: tools/dev/fetch-modules.sh [DIR]
set -e
dir="${1:-build/modules}"
mkdir -p "$dir"
packages="criticalmass-data powermanga-data freedroid-data gl-117-data penguin-command cuyo-data madbomber-data"
if [ -f "$dir/lg-criti.xm" ] && ls "$dir"/*.zik.xm >/dev/null 2>&1 && ls "$dir"/*.mod >/dev/null 2>&1 &&
  ls "$dir"/*.s3m >/dev/null 2>&1 && ls "$dir"/*.it >/dev/null 2>&1; then exit 0; fi
work="$dir/.fetch"
rm -rf "$work"
mkdir -p "$work"
cd "$work"
if ! apt-get download $packages >/dev/null 2>&1; then
  if [ "$(id -u)" -eq 0 ]; then apt-get update -qq >/dev/null 2>&1 || true; fi
  apt-get download $packages >/dev/null
fi
for deb in *.deb; do dpkg-deb -x "$deb" tree; done
cd - >/dev/null
find "$work/tree" -name 'lg-criti.xm' -exec cp {} "$dir/lg-criti.xm" \;
for zik in $(find "$work/tree" -name '*.zik'); do
  cp "$zik" "$dir/$(basename "$zik").xm"
done
for mod in $(find "$work/tree" -name '*.mod' -o -name '*.s3m' -o -name '*.it'); do
  cp "$mod" "$dir/$(basename "$mod")"
done
rm -rf "$work"
ls "$dir"/*.xm "$dir"/*.mod "$dir"/*.s3m "$dir"/*.it >/dev/null
