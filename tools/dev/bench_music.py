#!/usr/bin/python3
"""The measurements of bench-music.sh, which builds what they run first:
    bench_music.py BUILD_DIR MODULES_DIR"""
import glob, os, shutil, struct, subprocess, sys

build = sys.argv[1]
modules_dir = sys.argv[2]
out = os.path.join(build, "bench-out")
xmrender = os.path.join(build, "xmrender")
reference = os.path.join(build, "tests", "music", "music_reference_render")
timer = "/usr/bin/time" if os.path.exists("/usr/bin/time") else None
ROUNDS = 7

def run_once(command, env=None, launcher=True):
    """(CPU seconds, peak resident KiB) of one child, or None if it failed.
    The CPU time comes from wait4, to the microsecond; the peak from GNU time
    as a small launcher (its own CPU time, about a millisecond, is included).
    Without GNU time the peak includes the memory of this script, which the
    fork carries until the exec."""
    full_env = dict(os.environ, **(env or {}))
    quiet = [(os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0), (os.POSIX_SPAWN_OPEN, 2, os.devnull, os.O_WRONLY, 0)]
    stats = os.path.join(out, "time.txt")
    argv = [timer, "-f", "%M", "-o", stats] + command if timer and launcher else command
    pid = os.posix_spawn(argv[0], argv, full_env, file_actions=quiet)
    _, status, usage = os.wait4(pid, 0)
    if status != 0:
        return None
    peak = int(open(stats).read().split()[-1]) if timer and launcher else usage.ru_maxrss
    return usage.ru_utime + usage.ru_stime, peak

def measure_all(jobs, launcher=True, rounds=ROUNDS):
    """Runs every job once per round, round after round, so that a noisy
    spell of the machine hits all of them alike; keeps each job's fastest.
    Without the launcher the CPU time is the child's alone (runs of a few
    milliseconds, where the launcher's own would count)."""
    best = {}
    for _ in range(rounds):
        for name, (command, env) in jobs.items():
            got = run_once(command, env, launcher)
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
# Our runs: each path under each rule set. The byte comparison is the
# intro's (the reference mixer plays by its rules); the ratio to the peers
# is the tracker's (the default, the rules the peers follow).
rule_sets = ["intro", "tracker"]
ours = [(rules, p) for rules in rule_sets for p in paths]
def our_key(rules, p):
    return rules + " " + p
# The peers like for like: both interpolate linearly, as ours does (xmp with
# -i linear; openmpt123 with --filter 2). xmp's default, cubic spline
# interpolation, is measured too, for its own column and ratio.
peers = {"openmpt123": shutil.which("openmpt123"), "xmp": shutil.which("xmp"), "xmp spline": shutil.which("xmp")}
like_for_like = ["openmpt123", "xmp"]
for name, found in peers.items():
    if not found and name in like_for_like:
        print("%s is not installed (tools/dev/install-deps.sh bench installs it): not measured" % name)

def peer_command(name, module, wav, seconds=None):
    """The peer's render of the module to its end, or of `seconds` of it
    looping as it goes."""
    if name == "openmpt123":
        length = ["--repeat", "-1", "--end-time", "%g" % seconds] if seconds else []
        return [peers[name], "--quiet", "--batch", "--force", "--samplerate", "44100", "--no-float",
                "--filter", "2"] + length + ["-o", wav, module]
    interpolation = ["-i", "linear"] if name == "xmp" else []
    length = ["--loop", "-t", "%g" % seconds] if seconds else []
    return [peers[name], "-q", "--norc", "-f", "44100"] + interpolation + length + ["-o", wav, module]

def rate(audio, result):
    return audio / max(result[0], 1e-6) if result else None

def cell(value, fmt="%.0f"):
    return fmt % value if value is not None else "-"

def measure_module(module, audio, options, reference_seconds, prefix, peer_seconds=None):
    """Both paths, the reference and the peers on one module, round after
    round. Returns the rates, the fastest runs, and the files written."""
    wavs = {our_key(r, p): os.path.join(out, "%s-%s-%s.wav" % (prefix, r, p)) for r, p in ours}
    wavs["reference"] = os.path.join(out, "%s-reference.wav" % prefix)
    jobs = {our_key(r, p): ([xmrender, "--quiet", "--rules", r] + options + [module, wavs[our_key(r, p)]], {"ESCAPEMENT_SIMD": p})
            for r, p in ours}
    jobs["reference"] = ([reference, "%.6f" % reference_seconds, module, wavs["reference"]], None)
    lengths = {our_key(r, p): audio for r, p in ours}
    lengths["reference"] = reference_seconds
    for peer in peers:
        if peers[peer]:
            wavs[peer] = os.path.join(out, "%s-%s.wav" % (prefix, peer.replace(" ", "-")))
            jobs[peer] = (peer_command(peer, module, wavs[peer], peer_seconds), None)
    best = measure_all(jobs)
    # Each run on the length it wrote: the rule sets may end a song apart.
    for key in [our_key(r, p) for r, p in ours] + list(peers):
        if best.get(key):
            lengths[key] = wav_seconds(wavs[key])
    rates = {key: rate(lengths[key], best[key]) if best.get(key) else None for key in jobs}
    return rates, best, wavs, lengths

def line(name, audio, rates, ratios, tail):
    spline = rates.get(our_key("tracker", paths[0])) / rates["xmp spline"] if rates.get("xmp spline") and rates.get(our_key("tracker", paths[0])) else None
    return ("%-30s %7.1f" % (name, audio) + "".join(" %12s" % cell(rates.get(our_key(r, p))) for r, p in ours) +
            " %9s %10s %9s %10s" % (cell(rates.get("reference")), cell(rates.get("openmpt123")), cell(rates.get("xmp")),
                                   cell(rates.get("xmp spline"))) +
            "".join(" %9s" % cell(ratios.get(p), "%.2f") for p in paths) + " %10s" % cell(spline, "%.2f") + tail)

def against_faster_peer(rates):
    peer_rates = [rates[p] for p in like_for_like if rates.get(p)]
    if not peer_rates:
        return {}
    return {p: rates[our_key("tracker", p)] / max(peer_rates) for p in paths if rates.get(our_key("tracker", p))}

def same_as_reference(wavs, seconds=None):
    return all(same_pcm(wavs[our_key("intro", p)], wavs["reference"], seconds) for p in paths)

print("%-30s %7s" % ("module", "audio s") + "".join(" %12s" % (r + " " + p) for r, p in ours) +
      " %9s %10s %9s %10s" % ("reference", "openmpt123", "xmp", "xmp spline") + "".join(" %9s" % (p + "/peer") for p in paths) +
      " %10s" % (paths[0] + "/spl") +
      " %8s %9s %8s %5s" % ("peak MiB", "peers MiB", "limit", "same"))
# Ours against the faster peer like for like: every XM, MOD and S3M module
# at least this (AVX2; SSE2 has a median target alone), their median at
# least `medians`; IT modules at least 2 on both paths, with a peak no
# higher than either peer's.
targets = {"avx2": 2.5}
medians = {"avx2": 4.0, "sse2": 3.0}
it_target = 2.0
ratios_of = {p: [] for p in paths}  # per path: (ratio, module) of the XM, MOD and S3M modules
it_rows = []
costs = {}  # module: the SSE2 path's rate (tracker rules), for the WebAssembly table's choice
totals = {}  # key: [seconds of audio, CPU seconds]
short = []
modules = sorted(sum((glob.glob(os.path.join(modules_dir, "*." + s)) for s in ("xm", "mod", "s3m", "it")), []))
for module in modules:
    name = os.path.basename(module)
    probe = os.path.join(out, "probe.wav")
    first = subprocess.run([xmrender, "--quiet", "--rules", "intro", module, probe], capture_output=True)
    if first.returncode != 0:
        print("%-30s xmrender cannot play it: %s" % (name, first.stderr.decode(errors="replace").strip()))
        continue
    audio = wav_seconds(probe)
    rates, best, wavs, lengths = measure_module(module, audio, [], audio, "module")
    same = same_as_reference(wavs)
    ratios = against_faster_peer(rates)
    is_it = name.lower().endswith(".it")
    if rates.get(our_key("tracker", "sse2")):
        costs[module] = rates[our_key("tracker", "sse2")]
    for p in paths:
        if ratios.get(p) is None:
            continue
        if not is_it:
            ratios_of[p].append((ratios[p], name))
        wanted = it_target if is_it else targets.get(p)
        if wanted is not None and ratios[p] < wanted:
            short.append("%s on %s: %.2f, target %.1f" % (p, name, ratios[p], wanted))
    samples = int(subprocess.check_output([reference, "--sample-bytes", module])) / 1048576
    measured = best.get(our_key("tracker", paths[0]))
    peak, limit = measured[1] / 1024 if measured else None, samples + 16
    peer_peaks = [best[p][1] / 1024 for p in like_for_like if best.get(p)]
    peers_peak = min(peer_peaks) if peer_peaks else None
    if is_it:
        it_rows.append((name, ratios, peak, peers_peak))
        if peak is not None and peers_peak is not None and peak > peers_peak:
            short.append("peak memory on %s: %.1f MiB, the peers' %.1f" % (name, peak, peers_peak))
    print(line(name, audio, rates, ratios,
               " %8s %9s %8.1f %5s%s" % (cell(peak, "%.1f"), cell(peers_peak, "%.1f"), limit, "yes" if same else "NO",
                                         "" if peak is None or peak <= limit else " OVER")))
    for key, run in best.items():
        if run:
            totals.setdefault(key, [0.0, 0.0])
            totals[key][0] += lengths[key]
            totals[key][1] += run[0]
    totals.setdefault("audio", [0.0, 0.0])[0] += audio

total_rates = {key: seconds / max(cpu, 1e-6) for key, (seconds, cpu) in totals.items() if key != "audio"}
print(line("total", totals.get("audio", [0.0])[0], total_rates, against_faster_peer(total_rates), ""))

# The worst case for loop turns: ten seconds of the tight-loop module; the
# peers play its one pattern once. The reference turns one loop length at a
# time, so it is compared on the first two seconds only.
rates, best, wavs, lengths = measure_module(os.path.join(out, "tight-loop.xm"), 10.0, ["--seconds", "10"], 2.0, "tight")
same = same_as_reference(wavs, 2.0)
print(line("worst case: tight-loop.xm", 10.0, rates, against_faster_peer(rates),
           " %8s %9s %8s %5s" % ("", "", "", "yes" if same else "NO")))
# Loading first: one long sample, read once into its place, played 45 s.
rates, best, wavs, lengths = measure_module(os.path.join(out, "long-sample.xm"), 45.0, ["--seconds", "45"], 45.0, "long")
same = same_as_reference(wavs)
ratios = against_faster_peer(rates)
for p in paths:
    if ratios.get(p) is not None and p in targets and ratios[p] < targets[p]:
        short.append("%s on long-sample.xm: %.2f, target %.1f" % (p, ratios[p], targets[p]))
print(line("loading: long-sample.xm", 45.0, rates, ratios, " %8s %9s %8s %5s" % ("", "", "", "yes" if same else "NO")))
# IT's resonant filter and background notes: the filter song of the tests
# (every filtered voice, sweeps, the filter envelope, notes going on after
# new ones), 60 s of it, by every player (the song plays on from its start
# at its end, the background notes with it).
filter_song = os.path.join(out, "filter-song.it")
if os.path.exists(filter_song):
    rates, best, wavs, lengths = measure_module(filter_song, 60.0, ["--seconds", "60"], 60.0, "filter", peer_seconds=60)
    same = same_as_reference(wavs)
    ratios = against_faster_peer(rates)
    for p in paths:
        if ratios.get(p) is not None and ratios[p] < it_target:
            short.append("%s on filter-song.it: %.2f, target %.1f" % (p, ratios[p], it_target))
    peer_peaks = [best[p][1] / 1024 for p in like_for_like if best.get(p)]
    measured = best.get(our_key("tracker", paths[0]))
    it_rows.append(("filter-song.it", ratios, measured[1] / 1024 if measured else None, min(peer_peaks) if peer_peaks else None))
    print(line("filters: filter-song.it", 60.0, rates, ratios, " %8s %9s %8s %5s" % ("", "", "", "yes" if same else "NO")))
print("columns: seconds of audio per CPU second (fastest of %d rounds, single-threaded; each peer on the length it renders);"
      % ROUNDS)
print("like for like: every player interpolates linearly (openmpt123 --filter 2, xmp -i linear); xmp spline: xmp's default,")
print("cubic spline interpolation, not like for like; %s/spl: ours (tracker rules, %s) over it, marked as such" % (paths[0], paths[0]))
print("ours by rule set and mixer path; p/peer: ours under the tracker's rules on that path divided by the faster peer (targets:")
print("avx2 2.5 on every XM, MOD and S3M, their medians avx2 4.0 and sse2 3.0; IT 2.0 on both paths); same: both paths under the")
print("intro's rules give the reference mixer's bytes (worst case: its first 2 s); peak MiB: xmrender's peak memory (tracker")
print("rules, first path), peers MiB: the lower of the two peers' peaks (an IT module's peak at most that), limit: decoded")
print("sample data + 16 MiB")
print("worst case: 32 channels on a ping-pong loop of one value, relative note +127 (every frame turns many times)")
print("loading: one 16-bit sample of 698,000 values that two channels restart, 45 s (the peers play its 46 s)")
print("filters: an IT of four channels with resonant filters, sweeps and background notes, 60 s by every player")
def median(values):
    values = sorted(values)
    n = len(values)
    return (values[n // 2] + values[(n - 1) // 2]) / 2 if n else None
for p in paths:
    if ratios_of[p]:
        least = min(ratios_of[p])
        m = median([r for r, _ in ratios_of[p]])
        print("%s/peer over the %d XM, MOD and S3M modules: median %.2f (target %.1f), least %.2f (%s)" % (p, len(ratios_of[p]), m, medians[p],
                                                                                        least[0], least[1]))
        if m < medians[p]:
            short.append("%s median: %.2f, target %.1f" % (p, m, medians[p]))
for name, ratios, peak, peers_peak in it_rows:
    print("IT %s: %s; peak %s MiB, the peers' %s MiB (targets: %.1f on each path, peak at most the peers')" % (
        name, ", ".join("%s/peer %s" % (p, cell(ratios.get(p), "%.2f")) for p in paths), cell(peak, "%.1f"),
        cell(peers_peak, "%.1f"), it_target))
if short:
    print("below target: " + "; ".join(short))

# The WebAssembly xmrender under node (the web build's two, plain and
# SIMD) against the native one on its SSE2 and AVX2 paths: the three
# costliest modules (lowest native rate), 900 s of each (--seconds 900,
# playing on past the song's end as the song goes), CPU time of
# the whole process (node's start and the compilation included), the
# fastest of 5 interleaved rounds; the start alone is the SIMD build's
# --version, taken away in the "less start" ratio. Byte for byte: the
# SIMD build's WAV against the native one's.
web_build = os.environ.get("WEB_BUILD", "")
node = shutil.which("node")
web_simd = os.path.join(web_build, "xmrender-simd128.js") if web_build else ""
if costs and node and os.path.exists(web_simd):
    print()
    print("%-30s %7s %9s %9s %10s %9s %9s %10s %10s %10s %10s %5s" % (
        "WebAssembly, 900 s each", "audio s", "sse2 s", "avx2 s", "wasm plain", "wasm SIMD", "start s", "SIMD/sse2",
        "less start", "SIMD/avx2", "plain/sse2", "same"))
    node_run = [node, "--no-experimental-fetch"]
    long_options = ["--quiet", "--seconds", "900"]
    for module in sorted(costs, key=costs.get)[:3]:
        name = os.path.basename(module)
        wav = {k: os.path.join(out, "web-%s.wav" % k) for k in ("sse2", "avx2", "plain", "simd")}
        jobs = {"sse2": ([xmrender] + long_options + [module, wav["sse2"]], {"ESCAPEMENT_SIMD": "sse2"}),
                "avx2": ([xmrender] + long_options + [module, wav["avx2"]], {"ESCAPEMENT_SIMD": "avx2"}),
                "plain": (node_run + [os.path.join(web_build, "xmrender.js")] + long_options + [module, wav["plain"]], None),
                "simd": (node_run + [web_simd] + long_options + [module, wav["simd"]], None),
                "start": (node_run + [web_simd, "--version"], None)}
        if "avx2" not in paths:
            del jobs["avx2"]
        best = measure_all(jobs, launcher=False, rounds=5)
        t = {k: (v[0] if v else None) for k, v in best.items()}
        ratio = lambda a, b: a / b if a and b else None
        less = ratio(t["simd"] - t["start"], t["sse2"]) if t.get("simd") and t.get("start") else None
        print("%-30s %7.1f %9s %9s %10s %9s %9s %10s %10s %10s %10s %5s" % (
            name, wav_seconds(wav["sse2"]), cell(t["sse2"], "%.3f"), cell(t.get("avx2"), "%.3f"), cell(t["plain"], "%.3f"),
            cell(t["simd"], "%.3f"), cell(t["start"], "%.3f"), cell(ratio(t["simd"], t["sse2"]), "%.2f"), cell(less, "%.2f"),
            cell(ratio(t["simd"], t.get("avx2")), "%.2f"), cell(ratio(t["plain"], t["sse2"]), "%.2f"),
            "yes" if t["simd"] and same_pcm(wav["sse2"], wav["simd"]) else "NO"))
    print("columns: CPU seconds of each whole process (node's start and the module's compilation included for the")
    print("WebAssembly builds); start: node running the SIMD build's --version; less start: (SIMD - start) / sse2;")
    print("target: SIMD/sse2 at most 1.5; same: the SIMD build's WAV is the native one's, byte for byte")
elif costs:
    print()
    print("no web build (make web, or WEB_BUILD=DIR) or no node: the WebAssembly xmrender is not measured")

# --info finds the length without mixing: its CPU time against a full
# render's, side by side in the same rounds; and the same less what every
# run of the program spends on starting (--version).
print()
print("%-30s %9s %9s %9s %9s %10s" % ("--info against a render", "info ms", "render ms", "start ms", "ratio", "less start"))
info_totals = [0.0, 0.0, 0.0]
for module in modules:
    jobs = {"info": ([xmrender, "--info", module], None),
            "render": ([xmrender, "--quiet", module, os.path.join(out, "info-render.wav")], None),
            "start": ([xmrender, "--version"], None)}
    best = measure_all(jobs, launcher=False)
    if not all(best.get(k) for k in jobs):
        continue
    info, render, started = best["info"][0], best["render"][0], best["start"][0]
    for k, v in enumerate((info, render, started)):
        info_totals[k] += v
    print("%-30s %9.2f %9.2f %9.2f %8.1fx %9.1fx" % (os.path.basename(module), info * 1000, render * 1000, started * 1000,
          render / max(info, 1e-6), (render - started) / max(info - started, 1e-4)))
info, render, started = info_totals
print("%-30s %9.2f %9.2f %9.2f %8.1fx %9.1fx" % ("total", info * 1000, render * 1000, started * 1000, render / max(info, 1e-6),
      (render - started) / max(info - started, 1e-4)))
print("--info ratio over the %d modules: %.1fx (target 50x)" % (len(modules), render / max(info, 1e-6)))
print("ratio: a full render's CPU time over --info's (CPU time of xmrender alone, no launcher; both by the default rules);")
print("less start: both less the program's start alone (xmrender --version)")

# Several songs at once: wall-clock time, N copies of the longest-playing module.
threads = min(os.cpu_count() or 1, 8)
if modules:
    busiest = max(modules, key=os.path.getsize)
    sys.stdout.flush()
    subprocess.run([os.path.join(build, "tests", "music", "music_threads_bench"), str(threads), "300", busiest])

# Whole archives: one xmrender over every module, on one job and on one per
# processor; files per wall-clock second (best of 3). --info's inputs are the
# module list 20 times over, so that each run lasts long enough to time.
import time
def wall(command):
    best = None
    for _ in range(3):
        started = time.monotonic()
        done = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        took = time.monotonic() - started
        if done.returncode not in (0, 1):
            return None
        best = took if best is None else min(best, took)
    return best
if modules:
    print()
    cores = os.cpu_count() or 1
    print("%-34s %7s %12s %12s %8s" % ("whole archives (one run)", "files", "files/s, 1", "files/s, %d" % cores, "speed-up"))
    folder = os.path.join(out, "archive")
    shutil.rmtree(folder, ignore_errors=True)
    for title, inputs, options in (("--info --json", modules * 20, ["--info", "--json"]),
                                   ("render to a folder", modules, ["--quiet", "--output-folder", folder])):
        one = wall([xmrender] + options + ["--jobs", "1"] + inputs)
        every = wall([xmrender] + options + ["--jobs", "0"] + inputs)
        print("%-34s %7d %12s %12s %8s" % (title, len(inputs), cell(len(inputs) / one if one else None, "%.1f"),
              cell(len(inputs) / every if every else None, "%.1f"), cell(one / every if one and every else None, "%.1fx")))
    shutil.rmtree(folder, ignore_errors=True)
    print("files/s: inputs over the run's wall-clock time (one process; --jobs 1 and --jobs 0, one job per processor)")
