#!/bin/sh
# Starts the intro. On a machine with no display it renders a preview
# instead: a contact sheet of the whole show (twelve frames from the titles
# to the page cycle) and the song as it is heard in those 107 seconds, as a
# WAV file, both made with escapement-capture on a private X server.
# usage: tools/dev/run.sh [BUILD_DIR [OPTIONS...]]  (the intro's options,
# such as --windowed or --no-sound; `make run ARGS="..."` passes them)
set -e
build="${1:-build}"
[ $# -gt 0 ] && shift
if [ -n "$DISPLAY" ] || [ -n "$WAYLAND_DISPLAY" ]; then
  exec "$build/escapement" "$@"
fi
[ $# -gt 0 ] && echo "escapement: no display here; the options ($*) are for the intro's window and not used" >&2

here=$(dirname "$0")
capture="$build/escapement-capture"
if [ ! -x "$capture" ]; then
  echo "escapement: no display here, and $capture is not built for the preview" >&2
  exit 1
fi
"$here/install-deps.sh" preview
out="$build/preview"
rm -rf "$out"
mkdir -p "$out/frames"

# Titles, the collapse, curtain and tiles, logo and swarm, strips, shutter,
# then pages 0 and 1, the slash logo page and pages 2 and 4 over the
# clockwork with the ticker bar. Seconds of the show's clock.
times="2.7,6.5,10.4,13.5,15.37,16.1,20,26,41.5,52,66,107"
echo "escapement: no display here; rendering a preview of the show (about a minute) ..."
xvfb-run -a -s "-screen 0 1024x768x24" "$capture" --times "$times" --size 800x500 --fps 30 \
  --out "$out/frames" --sheet "$out/contact-sheet.png" --wav "$out/song.wav" >"$out/capture.log" 2>&1 || {
  echo "escapement: the preview failed; see $out/capture.log" >&2
  exit 1
}
echo "contact sheet: $out/contact-sheet.png"
echo "song:          $out/song.wav"
echo "frames:        $out/frames/"
