#!/bin/sh
# Benchmark of the music player against two peers. For every module in the
# benchmark's modules folder (*.xm and *.mod: the ones the tests fetch) it
# renders the whole song with xmrender on each mixer path (AVX2 where the
# processor has it, and the SSE2 baseline forced with ESCAPEMENT_SIMD=sse2),
# the same length with the one-frame-at-a-time reference mixer, and the
# module with Debian's openmpt123 and xmp (other players of the formats, run
# as black boxes). It checks that both paths give the reference's bytes and
# prints seconds of audio per CPU second for each, ours divided by the faster
# peer, and xmrender's peak memory against decoded samples + 16 MiB. A last
# line renders the mixer's worst case for loop turns (32 channels on a
# ping-pong loop of one value at the highest step).
# usage: tools/bench-music.sh [BUILD_DIR]   (default build-bench)
set -e
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="${1:-$root/build-bench}"
cmake -S "$root" -B "$dir" -DESCAPEMENT_INTRO=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$dir" -j "$(nproc 2>/dev/null || echo 2)" --target xmrender music_reference_render music_tight_loop_song >/dev/null
"$root/tools/fetch-modules.sh" "$dir/modules"
mkdir -p "$dir/bench-out"
"$dir/tests/music/music_tight_loop_song" "$dir/bench-out/tight-loop.xm"
exec python3 - "$dir" <<'PY'
import glob, os, shutil, struct, subprocess, sys

build = sys.argv[1]
out = os.path.join(build, "bench-out")
xmrender = os.path.join(build, "xmrender")
reference = os.path.join(build, "tests", "music", "music_reference_render")
timer = "/usr/bin/time" if os.path.exists("/usr/bin/time") else None
ROUNDS = 5

def run_once(command, env=None):
    """(CPU seconds, peak resident KiB) of one child, or None if it failed.
    The CPU time comes from wait4, to the microsecond; the peak from GNU time
    as a small launcher (its own CPU time, about a millisecond, is included).
    Without GNU time the peak includes the memory of this script, which the
    fork carries until the exec."""
    full_env = dict(os.environ, **(env or {}))
    quiet = [(os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0), (os.POSIX_SPAWN_OPEN, 2, os.devnull, os.O_WRONLY, 0)]
    stats = os.path.join(out, "time.txt")
    argv = [timer, "-f", "%M", "-o", stats] + command if timer else command
    pid = os.posix_spawn(argv[0], argv, full_env, file_actions=quiet)
    _, status, usage = os.wait4(pid, 0)
    if status != 0:
        return None
    peak = int(open(stats).read().split()[-1]) if timer else usage.ru_maxrss
    return usage.ru_utime + usage.ru_stime, peak

def measure_all(jobs):
    """Runs every job once per round, round after round, so that a noisy
    spell of the machine hits all of them alike; keeps each job's fastest."""
    best = {}
    for _ in range(ROUNDS):
        for name, (command, env) in jobs.items():
            got = run_once(command, env)
            if got is None:
                best[name] = None
            elif best.get(name, 0) is not None and (name not in best or got[0] < best[name][0]):
                best[name] = got
    return best

def wav_seconds(path):
    """Seconds of 16-bit stereo audio at 44100 Hz in a RIFF file, from its data chunk."""
    with open(path, "rb") as f:
        data = f.read()
    at = 12
    while at + 8 <= len(data):
        tag, size = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
        if tag == b"data":
            return min(size, len(data) - at - 8) / 176400
        at += 8 + size + (size & 1)
    return 0.0

def same_pcm(a, b, seconds=None):
    """True when two files of the same layout hold the same bytes (the first
    `seconds` of audio when given)."""
    with open(a, "rb") as f, open(b, "rb") as g:
        x, y = f.read(), g.read()
    if seconds is not None:
        n = 44 + int(round(seconds * 44100)) * 4
        x, y = x[44:n], y[44:n]
    return x == y

paths = ["avx2", "sse2"]
help_text = subprocess.run([xmrender, "--help"], capture_output=True, text=True).stdout
if "mixer: avx2" not in help_text:
    paths = ["sse2"]
    print("this processor has no AVX2: the AVX2 path is not measured")
peers = {"openmpt123": shutil.which("openmpt123"), "xmp": shutil.which("xmp")}
for name, found in peers.items():
    if not found:
        print("%s is not installed (tools/install-deps.sh bench installs it): not measured" % name)

def peer_command(name, module, wav):
    if name == "openmpt123":
        return [peers[name], "--quiet", "--batch", "--force", "--samplerate", "44100", "--no-float",
                "--filter", "2", "-o", wav, module]
    return [peers[name], "-q", "--norc", "-f", "44100", "-o", wav, module]

def rate(audio, result):
    return audio / max(result[0], 1e-6) if result else None

def cell(value, fmt="%.0f"):
    return fmt % value if value is not None else "-"

header = ("%-30s %7s" % ("module", "audio s") + "".join(" %9s" % ("ours " + p) for p in paths) +
          " %9s %10s %9s" % ("reference", "openmpt123", "xmp") + "".join(" %9s" % (p + "/peer") for p in paths) +
          " %8s %8s %5s" % ("peak MiB", "limit", "same"))
print(header)
targets = {"avx2": 2.0, "sse2": 1.5}
totals = {"audio": 0.0}
short = []
modules = sorted(glob.glob(os.path.join(build, "modules", "*.xm")) + glob.glob(os.path.join(build, "modules", "*.mod")))
for module in modules:
    name = os.path.basename(module)
    wavs = {p: os.path.join(out, "ours-%s.wav" % p) for p in paths}
    first = subprocess.run([xmrender, "--quiet", module, wavs[paths[0]]], capture_output=True)
    if first.returncode != 0:
        print("%-30s xmrender cannot play it: %s" % (name, first.stderr.decode(errors="replace").strip()))
        continue
    audio = wav_seconds(wavs[paths[0]])
    jobs = {p: ([xmrender, "--quiet", module, wavs[p]], {"ESCAPEMENT_SIMD": p}) for p in paths}
    ref_wav = os.path.join(out, "ref.wav")
    jobs["reference"] = ([reference, "%.6f" % audio, module, ref_wav], None)
    peer_wavs = {}
    for peer in peers:
        if peers[peer]:
            peer_wavs[peer] = os.path.join(out, "%s.wav" % peer)
            jobs[peer] = (peer_command(peer, module, peer_wavs[peer]), None)
    best = measure_all(jobs)
    same = all(same_pcm(wavs[p], ref_wav) for p in paths)
    rates = {p: rate(audio, best[p]) for p in paths}
    rates["reference"] = rate(audio, best["reference"])
    for peer in peer_wavs:
        rates[peer] = rate(wav_seconds(peer_wavs[peer]), best[peer]) if best[peer] else None
    peer_rates = [rates[p] for p in peer_wavs if rates.get(p)]
    fastest_peer = max(peer_rates) if peer_rates else None
    ratios = {p: rates[p] / fastest_peer if fastest_peer and rates[p] else None for p in paths}
    for p in paths:
        if ratios[p] is not None and ratios[p] < targets[p]:
            short.append("%s on %s: %.2f, target %.1f" % (p, name, ratios[p], targets[p]))
    samples = int(subprocess.check_output([reference, "--sample-bytes", module])) / 1048576
    peak = best[paths[0]][1] / 1024
    limit = samples + 16
    print("%-30s %7.1f" % (name, audio) + "".join(" %9s" % cell(rates[p]) for p in paths) +
          " %9s %10s %9s" % (cell(rates["reference"]), cell(rates.get("openmpt123")), cell(rates.get("xmp"))) +
          "".join(" %9s" % cell(ratios[p], "%.2f") for p in paths) +
          " %8.1f %8.1f %5s%s" % (peak, limit, "yes" if same else "NO", "" if peak <= limit else " OVER"))
    totals["audio"] += audio
    for key in list(paths) + ["reference"] + list(peer_wavs):
        if best.get(key):
            seconds = audio if key in paths or key == "reference" else wav_seconds(peer_wavs[key])
            totals.setdefault(key, [0.0, 0.0])
            totals[key][0] += seconds
            totals[key][1] += best[key][0]

def total_rate(key):
    return totals[key][0] / max(totals[key][1], 1e-6) if key in totals else None
peer_totals = [total_rate(p) for p in peers if total_rate(p)]
fastest_total = max(peer_totals) if peer_totals else None
print("%-30s %7.1f" % ("total", totals["audio"]) + "".join(" %9s" % cell(total_rate(p)) for p in paths) +
      " %9s %10s %9s" % (cell(total_rate("reference")), cell(total_rate("openmpt123")), cell(total_rate("xmp"))) +
      "".join(" %9s" % cell(total_rate(p) / fastest_total if fastest_total and total_rate(p) else None, "%.2f") for p in paths))

# The worst case for loop turns: ten seconds of the tight-loop module; the
# peers play its one pattern once. The reference turns one loop length at a
# time, so it is compared on the first two seconds only.
tight = os.path.join(out, "tight-loop.xm")
jobs = {p: ([xmrender, "--quiet", "--seconds", "10", tight, os.path.join(out, "tight-%s.wav" % p)], {"ESCAPEMENT_SIMD": p})
        for p in paths}
tight_ref = os.path.join(out, "tight-ref.wav")
jobs["reference"] = ([reference, "2", tight, tight_ref], None)
peer_wavs = {}
for peer in peers:
    if peers[peer]:
        peer_wavs[peer] = os.path.join(out, "tight-%s.wav" % peer)
        jobs[peer] = (peer_command(peer, tight, peer_wavs[peer]), None)
best = measure_all(jobs)
rates = {p: rate(10.0, best[p]) for p in paths}
rates["reference"] = rate(2.0, best["reference"])
for peer in peer_wavs:
    rates[peer] = rate(wav_seconds(peer_wavs[peer]), best[peer]) if best[peer] else None
same = all(same_pcm(os.path.join(out, "tight-%s.wav" % p), tight_ref, 2.0) for p in paths)
print("%-30s %7.1f" % ("worst case: tight-loop.xm", 10.0) + "".join(" %9s" % cell(rates[p]) for p in paths) +
      " %9s %10s %9s" % (cell(rates["reference"]), cell(rates.get("openmpt123")), cell(rates.get("xmp"))) +
      "".join(" %9s" % "" for p in paths) + " %8s %8s %5s" % ("", "", "yes" if same else "NO"))
print("columns: seconds of audio per CPU second (fastest of %d rounds, single-threaded; each peer on the length it renders);"
      % ROUNDS)
print("p/peer: ours on that path divided by the faster peer (targets: avx2 2.0, sse2 1.5); same: both paths give")
print("the reference mixer's bytes (worst case: its first 2 s); limit: decoded sample data + 16 MiB for xmrender's peak memory")
print("worst case: 32 channels on a ping-pong loop of one value, relative note +127 (every frame turns many times)")
if short:
    print("below target: " + "; ".join(short))
PY
