#!/bin/sh
# Installs the Debian packages the build, the tests and the intro need.
# Quiet and quick when everything is present; uses sudo when not root.
# usage: tools/install-deps.sh [build|test|bench]
set -e
want="$1"
pkgs="cmake make g++ pkg-config libsdl2-dev libgl1-mesa-dev libglu1-mesa-dev libgl1-mesa-dri"
case "$want" in
  test|bench)
    pkgs="$pkgs googletest libgtest-dev libfreetype-dev fonts-dejavu-core xvfb xauth xdotool x11-utils imagemagick sox clang libclang-rt-14-dev valgrind"
    ;;
esac

missing=""
for p in $pkgs; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed"; then
    missing="$missing $p"
  fi
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
echo "installing:$missing"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends $missing >/dev/null
