#!/bin/sh
# Benchmark of the music player against two peers. For every module in the
# modules folder (*.xm, *.mod, *.s3m and *.it in MODULES, default build/modules: the ones
# the install step of make bench fetches) it
# renders the whole song with xmrender on each mixer path (AVX2 where the
# processor has it, and the SSE2 baseline forced with ESCAPEMENT_SIMD=sse2)
# under each rule set (intro and tracker), the same length with the
# one-frame-at-a-time reference mixer (which plays by the intro's rules), and
# the module with Debian's openmpt123 and xmp (other players of the formats,
# run as black boxes, both interpolating linearly as ours does, like for
# like; xmp also with its default cubic spline, a column and a ratio of its
# own). It checks that both paths under the intro's rules give
# the reference's bytes and prints seconds of audio per CPU second for each,
# ours (tracker rules, the default) divided by the faster peer, and
# xmrender's peak memory against the lower of the peers' and against
# decoded samples + 16 MiB; then the medians and the IT modules against
# their targets. A last
# line renders the mixer's worst case for loop turns (32 channels on a
# ping-pong loop of one value at the highest step), one a module whose cost
# is mostly loading (one 16-bit sample of 698,000 values, played for 45 s),
# one an IT whose voices play through resonant filters and go on in the
# background after new notes (60 s),
# and the last renders N copies of a module through the C interface one
# after the other and then in N threads at once (N = the processors, at
# most 8); last, --info (the facts and the length found without mixing)
# against a full render, both by the default rules; and whole archives: one
# xmrender over all the modules (--info --json, and renders into a folder)
# on one job and on one per processor, in files per second. Where a web
# build is there (WEB_BUILD), its two xmrenders under node against the
# native one on the three costliest modules.
# usage: tools/dev/bench-music.sh [BUILD_DIR]   (default build-bench)
set -e
root="$(cd "$(dirname "$0")/../.." && pwd)"
dir="${1:-$root/build-bench}"
modules="${MODULES:-$root/build/modules}"
cmake -S "$root" -B "$dir" -DESCAPEMENT_INTRO=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$dir" -j "${JOBS:-$(nproc 2>/dev/null || echo 2)}" --target xmrender music_reference_render music_tight_loop_song \
  music_long_sample_song music_filter_song music_threads_bench >/dev/null
"$root/tools/dev/fetch-modules.sh" "$modules"
# The web build's two xmrenders, brought up to these sources where there is one.
if [ -n "${WEB_BUILD:-}" ] && [ -f "$WEB_BUILD/CMakeCache.txt" ]; then
  cmake --build "$WEB_BUILD" -j "${JOBS:-$(nproc 2>/dev/null || echo 2)}" --target xmrender xmrender_simd128 >/dev/null
fi
mkdir -p "$dir/bench-out"
"$dir/tests/music/music_tight_loop_song" "$dir/bench-out/tight-loop.xm"
"$dir/tests/music/music_long_sample_song" "$dir/bench-out/long-sample.xm"
"$dir/tests/music/music_filter_song" "$dir/bench-out/filter-song.it"
exec python3 "$root/tools/dev/bench_music.py" "$dir" "$modules"
