# Helpers for the web tests: the WebAssembly build tree, made when missing.
# Sourced by the test scripts; $WEB_BUILD is the tree, $SRC the sources.
set -u
: "${WEB_BUILD:?}" "${SRC:?}"
OUT="${OUT:-$(mktemp -d)}"
mkdir -p "$OUT"
export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# The toolchain is part of the install step; without it there is nothing to test.
need_toolchain() {
    if ! command -v emcmake >/dev/null 2>&1 || ! command -v node >/dev/null 2>&1; then
        echo "SKIP: no emscripten or node (tools/dev/install-deps.sh web installs them)"
        exit 77
    fi
}

# web_build TARGET: builds TARGET in the web tree (quick when it is current).
web_build() {
    if [ ! -f "$WEB_BUILD/CMakeCache.txt" ]; then
        emcmake cmake -S "$SRC" -B "$WEB_BUILD" -DCMAKE_BUILD_TYPE=Release >/dev/null || fail "configuring the web build"
    fi
    cmake --build "$WEB_BUILD" -j 4 --target "$1" >"$OUT/build.log" 2>&1 || { cat "$OUT/build.log" >&2; fail "building $1 for the web"; }
}

# node_run FILE.js ARGS...: a WebAssembly program under node as the toolchain wants it.
node_run() {
    script="$1"
    shift
    node --no-experimental-fetch "$script" "$@"
}

# The browser side: Chromium and the project's puppeteer-core (the install
# step puts it into tests/web/node_modules).
need_browser() {
    need_toolchain
    [ -x "${CHROMIUM:-/usr/bin/chromium}" ] || { echo "SKIP: no chromium (tools/dev/install-deps.sh test installs it)"; exit 77; }
    [ -d "$SRC/tests/web/node_modules/puppeteer-core" ] || fail "no puppeteer-core in tests/web (tools/dev/install-deps.sh test installs it)"
}

# serve_web [FOLDER]: the web build tree (or FOLDER) over HTTP on a free
# port; sets $URL.
serve_web() {
    rm -f "$OUT/port"
    python3 "$SRC/tests/web/serve.py" "${1:-$WEB_BUILD}" "$OUT/port" &
    SERVER_PID=$!
    trap 'kill $SERVER_PID 2>/dev/null' EXIT
    for _ in $(seq 100); do
        [ -s "$OUT/port" ] && break
        sleep 0.1
    done
    [ -s "$OUT/port" ] || fail "the test server did not start"
    URL="http://127.0.0.1:$(cat "$OUT/port")"
}
