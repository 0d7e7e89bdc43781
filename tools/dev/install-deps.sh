#!/bin/sh
# Installs the Debian packages the build, the tests and the intro need.
# Quiet and quick when everything is present; uses sudo when not root.
# usage: tools/dev/install-deps.sh [build|check|test|bench|fidelity|windows|web|preview|video|release]
set -e
want="$1"
# xfonts-base: the start-up question box draws with the X core fonts;
# libncurses-dev: escapement-play draws the terminal with ncurses;
# libpulse-dev, libasound2-dev: the sound goes to the server or ALSA directly.
pkgs="cmake make g++ pkg-config libsdl2-dev libncurses-dev libpulse-dev libasound2-dev libx11-dev libgl1-mesa-dev libglu1-mesa-dev libgl1-mesa-dri libpng-dev xfonts-base"
windows="g++-mingw-w64-i686-posix binutils-mingw-w64-i686 g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64"
# Wine for both builds (32-bit with the i386 Mesa driver, 64-bit with the
# native one; 32-bit Wine switches display modes through the i386 RandR
# library), and a sound server that plays into a file.
wine="wine wine32:i386 wine64 libxrandr2:i386 libgl1:i386 libglx0:i386 libgl1-mesa-dri:i386 libglx-mesa0:i386 libglu1-mesa:i386 libpulse0:i386 libpulse0 pulseaudio pulseaudio-utils"
# The WebAssembly build (make web) and the node that runs its programs
# (Debian's nodejs comes without npm; other builds of node bring their own).
web="emscripten nodejs"
command -v npm >/dev/null 2>&1 || web="$web npm"
case "$want" in
  check)
    pkgs="$pkgs googletest libgtest-dev libfreetype-dev fonts-dejavu-core libx11-dev" # the unit tests
    ;;
  windows)
    pkgs="$pkgs $windows"
    ;;
  web)
    pkgs="$pkgs $web"
    ;;
  preview)
    pkgs="$pkgs xvfb xauth"
    ;;
  video)
    pkgs="$pkgs xvfb xauth ffmpeg"
    ;;
  release)
    pkgs="$pkgs $windows xvfb xauth zip binutils"
    ;;
  fidelity)
    # The two peers' libraries, run as black boxes through their C
    # interfaces (a helper compiled on the fly); Debian's own Python with
    # numpy for the comparison.
    pkgs="$pkgs libopenmpt-dev libxmp-dev gcc python3 python3-numpy"
    ;;
  test|bench)
    pkgs="$pkgs ffmpeg zip unzip" # the video and release tests
    pkgs="$pkgs python3-numpy" # the live sync test's analysis (Debian's own Python)
    pkgs="$pkgs tmux" # escapement-play on a terminal
    pkgs="$pkgs $windows $wine $web chromium python3 googletest libgtest-dev libfreetype-dev fonts-dejavu-core xvfb xauth xdotool x11-utils imagemagick sox time clang libclang-rt-14-dev valgrind"
    # The benchmark's peers: two other players of the same formats, run as
    # black boxes on the same modules.
    [ "$want" = bench ] && pkgs="$pkgs openmpt123 xmp"
    ;;
esac

missing=""
for p in $pkgs; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed"; then
    missing="$missing $p"
  fi
done
# The web tests drive Chromium through the project's own puppeteer-core
# (tests/web/package.json), without a browser of its own.
web_test_packages() {
  case "$want" in test|bench) ;; *) return 0 ;; esac
  web_tests="$(dirname "$0")/../../tests/web"
  [ -d "$web_tests/node_modules/puppeteer-core" ] && return 0
  (cd "$web_tests" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error >/dev/null)
}
[ -z "$missing" ] && { web_test_packages; exit 0; }

if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
echo "installing:$missing"
export DEBIAN_FRONTEND=noninteractive
case "$missing" in
  *:i386*)
    dpkg --print-foreign-architectures | grep -q i386 || $sudo dpkg --add-architecture i386
    ;;
esac
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends $missing >/dev/null
web_test_packages
