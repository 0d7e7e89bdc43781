#!/bin/sh
# Benchmark of the music player: renders the real modules with xmrender (to
# the song's end) and the same length with the one-frame-at-a-time reference
# mixer, checks that both give the same bytes, and prints seconds of audio per
# CPU second, the speed ratio and peak memory against decoded samples + 16 MiB.
# usage: tools/bench-music.sh [BUILD_DIR]   (default build-bench)
set -e
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="${1:-$root/build-bench}"
cmake -S "$root" -B "$dir" -DESCAPEMENT_INTRO=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$dir" -j "$(nproc 2>/dev/null || echo 2)" --target xmrender music_reference_render >/dev/null
"$root/tools/fetch-modules.sh" "$dir/modules"
mkdir -p "$dir/bench-out"
exec python3 - "$dir" <<'PY'
import filecmp, glob, os, resource, subprocess, sys

build = sys.argv[1]
out = os.path.join(build, "bench-out")
xmrender = os.path.join(build, "xmrender")
reference = os.path.join(build, "tests", "music", "music_reference_render")

def measure(command):
    """Best of three runs: (CPU seconds, peak resident KiB) of one child.
    GNU time measures from a small launcher; without it the peak includes the
    memory of this script, which the fork carries until the exec."""
    best = None
    for _ in range(3):
        if os.path.exists("/usr/bin/time"):
            stats = os.path.join(out, "time.txt")
            subprocess.run(["/usr/bin/time", "-f", "%U %S %M", "-o", stats] + command,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
            user, system, peak = open(stats).read().split()[-3:]
            cpu, peak = float(user) + float(system), int(peak)
        else:
            pid = os.fork()
            if pid == 0:
                devnull = os.open(os.devnull, os.O_WRONLY)
                os.dup2(devnull, 1)
                os.dup2(devnull, 2)
                os.execv(command[0], command)
            _, status, usage = os.wait4(pid, 0)
            if status != 0:
                sys.exit("failed: " + " ".join(command))
            cpu, peak = usage.ru_utime + usage.ru_stime, usage.ru_maxrss
        if best is None or cpu < best[0]:
            best = (cpu, peak)
    return best

rows = []
print("%-30s %8s %11s %11s %6s %9s %9s %8s %5s" % ("module", "audio s", "ours x/cpu", "ref x/cpu", "ratio", "peak MiB", "samp MiB", "limit", "same"))
total_audio = total_ours = total_ref = 0.0
for module in sorted(glob.glob(os.path.join(build, "modules", "*.xm"))):
    ours_wav, ref_wav = os.path.join(out, "ours.wav"), os.path.join(out, "ref.wav")
    ours, peak = measure([xmrender, "--quiet", module, ours_wav])
    audio = (os.path.getsize(ours_wav) - 44) / 176400
    ref, _ = measure([reference, "%.6f" % audio, module, ref_wav])
    same = "yes" if filecmp.cmp(ours_wav, ref_wav, shallow=False) else "NO"
    samples = int(subprocess.check_output([reference, "--sample-bytes", module]))
    peak_mib, samp_mib = peak / 1024, samples / 1048576
    limit = samp_mib + 16
    print("%-30s %8.1f %11.0f %11.0f %6.2f %9.1f %9.1f %8.1f %5s %s" % (
        os.path.basename(module), audio, audio / max(ours, 1e-6), audio / max(ref, 1e-6), ref / max(ours, 1e-6),
        peak_mib, samp_mib, limit, same, "ok" if peak_mib <= limit else "OVER"))
    total_audio += audio; total_ours += ours; total_ref += ref
print("%-30s %8.1f %11.0f %11.0f %6.2f" % ("total", total_audio, total_audio / max(total_ours, 1e-6),
      total_audio / max(total_ref, 1e-6), total_ref / max(total_ours, 1e-6)))
print("x/cpu: seconds of audio per CPU second (best of three, single-threaded); ratio: reference CPU / ours;")
print("limit: decoded sample data + 16 MiB for the peak resident memory of xmrender")
PY
