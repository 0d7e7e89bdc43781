#!/bin/sh
# The live show against its sound on every sound path this machine has: the
# end-to-end sync test (tests/e2e/live_sync.sh: a null-sink sound server,
# the intro under Xvfb, one recording of picture and sound) run RUNS times
# per path, and one table of the offsets of the title section's flashes and
# beats (picture minus sound, ms; positive: the picture is late), the first
# title apart.
# usage: tools/dev/bench-sync.sh [BUILD_DIR] [RUNS] [KEEP_DIR]
# (KEEP_DIR keeps every run's recordings and figures.)
# Paths: the sound server at its default latency, at 20 ms and at 200 ms
# (PULSE_LATENCY_MSEC), SDL's ALSA driver through the server's ALSA plug-in,
# the default path while every core but two runs a busy loop, the Windows
# build under Wine (its wave device into the same server) where it is built
# (WINDOWS_EXE, WINDOWS64_EXE; default build-windows, build-windows64), and
# the web page in Chromium (a window of its own on the same X server, its
# sound through the same server) where the web build (WEB_BUILD, default
# build-web) and the web tests' puppeteer-core are there.
set -u
build="${1:-build}"
runs="${2:-3}"
here=$(cd "$(dirname "$0")" && pwd)
root="$here/../.."
keep="${3:-}"
if [ -n "$keep" ]; then
    mkdir -p "$keep"
    work=$(cd "$keep" && pwd)
else
    work=$(mktemp -d)
fi
LOAD_PIDS=""
stop_load() {
    for pid in $LOAD_PIDS; do kill "$pid" 2>/dev/null; done
    LOAD_PIDS=""
}
trap 'stop_load; [ -n "$keep" ] || rm -rf "$work"' EXIT
[ -x "$build/escapement" ] || { echo "bench-sync: $build/escapement not built" >&2; exit 1; }

# run NAME ENV...: RUNS recordings of one path, their figures in $work/NAME-*.json.
run() {
    name="$1"
    shift
    for i in $(seq "$runs"); do
        skip=1
        [ "$name" = default ] && [ "$i" = 1 ] && skip=""
        SYNC_PAGE="${SYNC_PAGE:-}" SYNC_WINE="${SYNC_WINE:-}" SYNC_WINEPREFIX="${SYNC_WINEPREFIX:-}" BUILD="$build" OUT="$work/$name-$i" SONG="$root/assets/song.xm" SYNC_ENV="$*" SYNC_LABEL="$name" \
            SYNC_LIMITS="100000 100000 -100000 100000" SYNC_JSON="$work/$name-$i.json" SYNC_SKIP_DETECTOR="$skip" \
            sh "$root/tests/e2e/live_sync.sh" >"$work/$name-$i.log" 2>&1 ||
            { echo "bench-sync: $name run $i failed:" >&2; tail -n 5 "$work/$name-$i.log" >&2; }
        grep "capture video" "$work/$name-$i.log"
    done
}

run default
run latency-20ms PULSE_LATENCY_MSEC=20
run latency-200ms PULSE_LATENCY_MSEC=200
run alsa-plugin SDL_AUDIODRIVER=alsa AUDIODEV=pulse
busy=$(($(nproc) - 2))
[ "$busy" -lt 1 ] && busy=1
for _ in $(seq "$busy"); do
    sh -c 'while :; do :; done' &
    LOAD_PIDS="$LOAD_PIDS $!"
done
run "loaded-$busy" ""
stop_load
exe32="${WINDOWS_EXE:-$root/build-windows/escapement.exe}"
exe64="${WINDOWS64_EXE:-$root/build-windows64/escapement.exe}"
if { [ -f "$exe32" ] || [ -f "$exe64" ]; } && command -v wine >/dev/null; then
    SYNC_WINE="$exe32 $exe64" SYNC_WINEPREFIX="$work/wine-prefix" run wine
else
    echo "bench-sync: no Windows build (make windows) or Wine: Wine is not measured" >&2
fi
web="${WEB_BUILD:-$root/build-web}"
if [ -f "$web/index.html" ] && [ -x "${CHROMIUM:-/usr/bin/chromium}" ] && command -v node >/dev/null &&
    [ -d "$root/tests/web/node_modules/puppeteer-core" ]; then
    web=$(cd "$web" && pwd)
    SYNC_PAGE="$web" run chromium-page
else
    echo "bench-sync: no web build, Chromium or puppeteer-core: the page is not measured" >&2
fi

/usr/bin/python3 - "$work" "$runs" <<'EOF'
import glob, json, os, sys
import numpy as np
work, runs = sys.argv[1], int(sys.argv[2])
names = []
for path in sorted((p for p in glob.glob(os.path.join(work, "*.json")) if not p.endswith("-probe.json")),
                   key=os.path.getmtime):
    name = os.path.basename(path).rsplit("-", 1)[0]
    if name not in names:
        names.append(name)
print("| path | events | median | p5 … p95 | 95 % within | first title (each run) | gaps in the sound "
      "| recording's lag (each run) |")
print("|---|---|---|---|---|---|---|---|")
for name in names:
    offsets, firsts, gaps, lags = [], [], 0, []
    for path in sorted(glob.glob(os.path.join(work, name + "-[0-9]*.json"))):
        if path.endswith("-probe.json"):
            continue
        figures = json.load(open(path))
        offsets += figures["offsets_ms"]
        gaps += figures.get("sound_gaps", 0)
        firsts.append("%+.0f" % figures["first_title_ms"] if figures["first_title_ms"] is not None else "—")
        lags.append("%+.1f" % figures.get("recording_lag_ms", 0))
    if not offsets:
        print("| %s | 0 | — | — | — | %s | %d | %s |" % (name, ", ".join(firsts), gaps, ", ".join(lags)))
        continue
    a = np.array(offsets)
    print("| %s | %d | %+.1f ms | %+.1f … %+.1f | %.1f ms | %s ms | %d | %s ms |" % (
        name, len(a), np.median(a), np.percentile(a, 5), np.percentile(a, 95), np.percentile(np.abs(a), 95),
        ", ".join(firsts), gaps, ", ".join(lags)))
EOF
