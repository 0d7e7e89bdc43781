#!/bin/sh
# Starts the intro, or says why it cannot be shown here.
build="${1:-build}"
if [ -z "$DISPLAY" ] && [ -z "$WAYLAND_DISPLAY" ]; then
  echo "escapement: no display here (DISPLAY is not set); run it on a desktop to see the intro."
  exit 0
fi
exec "$build/escapement"
