#!/usr/bin/python3
"""How close the player comes to how the trackers played real files.

Renders every module of the given folders (default: the fetched modules in
build/modules and, where it exists, ../shared/modules beside the repository)
with our xmrender and with two other players, openmpt123 and xmp, run as
black boxes, and compares each render with openmpt123's:

  cents   pitch offset of the long-term spectrum (positive: sharper), found
          as the shift of the log-frequency spectrum that best matches
  loud    mean difference of the 20-ms loudness tracks in dB, once the
          constant gain between the players is taken out (their median
          difference), over the blocks where either is audible
  sim     spectral similarity: mean correlation of the 50-ms spectra in 48
          log-spaced bands (1 = the same colour of sound at every moment)
  rows    row-sequence agreement: the share of openmpt's position reports
          (order and row every 50 ms, read from its terminal display) that
          the other player also reports within 100 ms; ours come from
          xmrender --positions, xmp's from its terminal display (every
          0.1 s); a render that ends early counts as disagreeing

and the same for xmp against openmpt, the yardstick. Verdict per module:
"closer than xmp", "as close as xmp" or "worse" (naming the measures
that fall behind), then a summary. A measuring tool, not a test.

usage: tools/dev/fidelity.py [--seconds N] [--rules intro|tracker] [--jobs N]
                         [--xmrender PATH] [FOLDER|FILE ...]
"""
import argparse
import hashlib
import concurrent.futures
import os
import re
import subprocess
import sys
import tempfile
import wave

import numpy as np

RATE = 44100
SUFFIXES = (".mod", ".xm", ".s3m", ".stk", ".nst", ".m15", ".st26", ".ice", ".wow")


def modules_in(paths):
    found = []
    for path in paths:
        if os.path.isfile(path):
            found.append(path)
            continue
        for root, _, files in os.walk(path):
            found += [os.path.join(root, f) for f in files if f.lower().endswith(SUFFIXES)]
    return sorted(set(found), key=lambda p: (os.path.dirname(p), os.path.basename(p).lower()))


def read_wav(path):
    try:
        with wave.open(path, "rb") as w:
            if w.getsampwidth() != 2:
                return None
            data = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2").astype(np.float64) / 32768.0
            channels = w.getnchannels()
    except (OSError, EOFError, wave.Error):
        return None
    if channels > 1:
        data = data[: len(data) // channels * channels].reshape(-1, channels).mean(axis=1)
    return data


def terminal_text(raw):
    """The lines a terminal shows for output with carriage returns and
    backspaces, each line as it stood whenever a time field was completed."""
    shots, line, cursor = [], [], 0
    time_at_end = re.compile(r"\d+:\d\d(:\d\d)?\.\d+\s*$")
    for ch in raw:
        if ch == "\r":
            cursor = 0
        elif ch == "\n":
            shots.append("".join(line))
            line, cursor = [], 0
        elif ch == "\b":
            cursor = max(0, cursor - 1)
        else:
            if cursor < len(line):
                line[cursor] = ch
            else:
                line.append(ch)
            cursor += 1
            if ch.isdigit() and cursor == len(line) and time_at_end.search("".join(line[-14:])):
                shots.append("".join(line))
    return shots


def run_in_terminal(command, timeout):
    """Runs a command under a pseudo-terminal (the peers show their play
    position only to a terminal); returns its output as text."""
    shell = " ".join("'" + a.replace("'", "'\\''") + "'" for a in command)
    try:
        out = subprocess.run(["script", "-qec", shell, "/dev/null"], stdin=subprocess.DEVNULL,
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=timeout)
    except subprocess.TimeoutExpired:
        return None
    return out.stdout.decode("latin-1")


def render_openmpt(module, wav, seconds):
    text = run_in_terminal(["openmpt123", "--terminal-width", "100", "--batch", "--pattern", "--samplerate", str(RATE),
                            "--no-float", "--filter", "2", "--stereo", "100", "--end-time", str(seconds),
                            "--repeat", "0", "-o", wav, "--force", "--", module], seconds * 4 + 60)
    positions = []
    if text is None:
        return None
    order_row = None
    for line in re.split(r"[\r\n]", text):
        m = re.search(r"Ord:*(\d+)/:*\d+ Pat:*\d+ Row:*(\d+)", line)
        if m:
            order_row = (int(m.group(1)), int(m.group(2)))
        m = re.search(r"Position\.+: (\d+):(\d+\.\d+)", line)
        if m and order_row:
            positions.append((int(m.group(1)) * 60 + float(m.group(2)), order_row))
    return positions


def render_xmp(module, wav, seconds):
    text = run_in_terminal(["xmp", "--norc", "--nocmd", "-f", str(RATE), "-i", "linear", "-P", "100", "-t",
                            str(seconds), "-o", wav, module], seconds * 4 + 60)
    if text is None:
        return None
    positions = []
    for shot in terminal_text(text):
        m = re.search(r"Pos\[([0-9A-Fa-f]+)/[0-9A-Fa-f]+\].*Row\[([0-9A-Fa-f ]+)/[0-9A-Fa-f ]+\].*?(\d+):(\d\d):(\d\d\.\d)\s*$", shot)
        if m and m.group(2).strip():
            t = int(m.group(3)) * 3600 + int(m.group(4)) * 60 + float(m.group(5))
            positions.append((t + 0.05, (int(m.group(1), 16), int(m.group(2), 16))))  # shown truncated to 0.1 s
    return positions


def render_ours(xmrender, module, wav, seconds, rules):
    pos = wav + ".positions"
    command = [xmrender, "--quiet", "--max-seconds", str(seconds), "--positions", pos]
    if rules:
        command += ["--rules", rules]
    try:
        done = subprocess.run(command + [module, wav], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                              timeout=seconds * 4 + 60)
    except subprocess.TimeoutExpired:
        return None, "timed out"
    if done.returncode != 0:
        return None, done.stderr.decode("latin-1").strip().split("\n")[-1]
    positions = []
    with open(pos) as f:
        for line in f:
            cols = line.split()
            if len(cols) >= 5:
                # the position at the block's end stands for the block's middle
                positions.append((float(cols[4]) / 1000 + 0.01, (int(cols[1]), int(cols[2]))))
    return positions, ""


def long_term_spectrum(x):
    n, hop = 65536, 32768
    if len(x) < n:
        x = np.pad(x, (0, n - len(x)))
    window = np.hanning(n)
    frames = np.lib.stride_tricks.sliding_window_view(x, n)[::hop]
    power = np.zeros(n // 2 + 1)
    for chunk in range(0, len(frames), 64):
        power += (np.abs(np.fft.rfft(frames[chunk:chunk + 64] * window, axis=1)) ** 2).sum(axis=0)
    return power / max(1, len(frames))


LOW, HIGH = 150.0, 10000.0
CENTS = np.arange(0, 1200 * np.log2(HIGH / LOW))


def log_spectrum(power):
    freqs = np.arange(len(power)) * RATE / (2 * (len(power) - 1))
    grid = LOW * 2 ** (CENTS / 1200)
    s = np.log10(np.interp(grid, freqs, power) + 1e-12)
    return s - s.mean()


def pitch_cents(ours, ref):
    """None when either render is near silence or no shift makes the two
    spectra alike: there is no pitch to compare then."""
    pa, pb = long_term_spectrum(ours), long_term_spectrum(ref)
    if min(pa.sum(), pb.sum()) < 1e-4 * len(pa):
        return None
    a, b = log_spectrum(pa), log_spectrum(pb)
    lags = np.arange(-120, 121)
    n = len(a)
    score = np.array([np.dot(a[max(0, l):n + min(0, l)], b[max(0, -l):n - max(0, l)]) / (n - abs(l)) for l in lags])
    score /= max(1e-12, np.sqrt(np.dot(a, a) * np.dot(b, b)) / n)
    i = int(np.argmax(score))
    if score[i] < 0.5:
        return None
    shift = float(lags[i])
    if 0 < i < len(lags) - 1:
        y0, y1, y2 = score[i - 1], score[i], score[i + 1]
        d = y0 - 2 * y1 + y2
        if d != 0:
            shift += 0.5 * (y0 - y2) / d
    return shift


def block_db(x, frames):
    n = len(x) // frames
    blocks = x[: n * frames].reshape(n, frames)
    return 10 * np.log10((blocks ** 2).mean(axis=1) + 1e-10)


def loudness_difference(ours, ref):
    a, b = block_db(ours, 882), block_db(ref, 882)
    n = max(len(a), len(b))
    a = np.pad(a, (0, n - len(a)), constant_values=-100)
    b = np.pad(b, (0, n - len(b)), constant_values=-100)
    audible = np.maximum(a, b) > -50
    if not audible.any():
        return 0.0
    a, b = np.maximum(a[audible], -60), np.maximum(b[audible], -60)
    d = a - b
    return float(np.abs(d - np.median(d)).mean())


def band_spectra(x):
    n, hop = 2048, 2205
    if len(x) < n:
        x = np.pad(x, (0, n - len(x)))
    frames = np.lib.stride_tricks.sliding_window_view(x, n)[::hop]
    spectra = np.abs(np.fft.rfft(frames * np.hanning(n), axis=1)) ** 2
    freqs = np.arange(n // 2 + 1) * RATE / n
    edges = np.geomspace(60, 16000, 49)
    which = np.digitize(freqs, edges) - 1
    bands = np.zeros((len(frames), 48))
    for k in range(48):
        sel = which == k
        if sel.any():
            bands[:, k] = spectra[:, sel].sum(axis=1)
    return 10 * np.log10(bands + 1e-10)


def spectral_similarity(ours, ref):
    a, b = band_spectra(ours), band_spectra(ref)
    n = min(len(a), len(b))
    longest = max(len(a), len(b))
    a, b = np.maximum(a[:n], -80), np.maximum(b[:n], -80)
    sims = []
    for u, v in zip(a, b):
        if u.max() < -60 and v.max() < -60:
            continue
        u, v = u - u.mean(), v - v.mean()
        d = np.sqrt((u * u).sum() * (v * v).sum())
        sims.append(float((u * v).sum() / d) if d > 0 else 0.0)
    if not sims:
        return 1.0
    return float(np.mean(sims)) * n / longest  # frames one render lacks count as unlike


def row_agreement(positions, reference, window=0.1):
    if not reference:
        return None
    if not positions:
        return 0.0
    times = np.array([t for t, _ in positions])
    agree = 0
    for t, rowpos in reference:
        lo, hi = np.searchsorted(times, t - window), np.searchsorted(times, t + window, side="right")
        if any(positions[k][1] == rowpos for k in range(lo, hi)):
            agree += 1
    return agree / len(reference)


def compare(audio, positions, ref_audio, ref_positions):
    return {
        "cents": pitch_cents(audio, ref_audio),
        "loud": loudness_difference(audio, ref_audio),
        "similar": spectral_similarity(audio, ref_audio),
        "rows": row_agreement(positions, ref_positions),
    }


def verdict(ours, xmp):
    if ours is None:
        return "worse (not played)"
    if xmp is None:
        return "closer than xmp"
    behind, ahead = [], []
    if ours["cents"] is None or xmp["cents"] is None:
        pass
    elif abs(ours["cents"]) > max(abs(xmp["cents"]) + 0.5, 2.0):
        behind.append("pitch")
    elif abs(ours["cents"]) < abs(xmp["cents"]) - 1.0:
        ahead.append("pitch")
    if ours["loud"] > xmp["loud"] + 0.5:
        behind.append("loudness")
    elif ours["loud"] < xmp["loud"] - 1.0:
        ahead.append("loudness")
    if ours["similar"] < xmp["similar"] - 0.02:
        behind.append("spectrum")
    elif ours["similar"] > xmp["similar"] + 0.05:
        ahead.append("spectrum")
    if ours["rows"] is not None and xmp["rows"] is not None:
        if ours["rows"] < xmp["rows"] - 0.02:
            behind.append("rows")
        elif ours["rows"] > xmp["rows"] + 0.05:
            ahead.append("rows")
    if behind:
        return "worse (" + ", ".join(behind) + ")"
    return "closer than xmp" if ahead else "as close as xmp"


def measure(module, args, scratch):
    base = os.path.join(scratch, hashlib.md5(module.encode()).hexdigest())
    result = {"module": module}
    ref_positions = render_openmpt(module, base + ".openmpt.wav", args.seconds)
    ref_audio = read_wav(base + ".openmpt.wav")
    if ref_audio is None or len(ref_audio) == 0:
        result["note"] = "openmpt123 does not play it"
    ours_positions, error = render_ours(args.xmrender, module, base + ".ours.wav", args.seconds, args.rules)
    ours_audio = read_wav(base + ".ours.wav") if ours_positions is not None else None
    xmp_positions = render_xmp(module, base + ".xmp.wav", args.seconds)
    xmp_audio = read_wav(base + ".xmp.wav")
    if xmp_audio is not None and len(xmp_audio) == 0:
        xmp_audio = None
    result["ours_error"] = error if ours_audio is None else ""
    if ref_audio is not None and len(ref_audio) > 0:
        result["ours"] = compare(ours_audio, ours_positions, ref_audio, ref_positions) if ours_audio is not None else None
        result["xmp"] = compare(xmp_audio, xmp_positions, ref_audio, ref_positions) if xmp_audio is not None else None
        result["verdict"] = verdict(result["ours"], result["xmp"])
    for suffix in (".openmpt.wav", ".ours.wav", ".ours.wav.positions", ".xmp.wav"):
        try:
            os.remove(base + suffix)
        except OSError:
            pass
    return result


def cells(m):
    if m is None:
        return "%7s %6s %5s %5s" % ("-", "-", "-", "-")
    rows = "-" if m["rows"] is None else "%.2f" % m["rows"]
    cents = "-" if m["cents"] is None else "%+.2f" % m["cents"]
    return "%7s %6.2f %5.2f %5s" % (cents, m["loud"], m["similar"], rows)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    repo = os.path.dirname(os.path.dirname(here))
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("paths", nargs="*")
    parser.add_argument("--seconds", type=int, default=60, help="render each module up to N seconds (default 60)")
    parser.add_argument("--rules", choices=("intro", "tracker"), help="passed to xmrender")
    parser.add_argument("--jobs", type=int, default=int(os.environ.get("JOBS", "2")))
    parser.add_argument("--xmrender", default=os.path.join(repo, "build", "xmrender"))
    args = parser.parse_args()
    paths = args.paths or [p for p in (os.path.join(repo, "build", "modules"), os.path.join(repo, "..", "shared", "modules"))
                           if os.path.isdir(p)]
    modules = modules_in(paths)
    if not modules:
        sys.exit("fidelity: no modules in " + ", ".join(paths))
    for tool in ("openmpt123", "xmp", "script"):
        if subprocess.run(["sh", "-c", "command -v " + tool], stdout=subprocess.DEVNULL).returncode != 0:
            sys.exit("fidelity: %s is missing (make fidelity installs it)" % tool)
    print("%d modules, up to %d s each; ours and xmp against openmpt123%s" %
          (len(modules), args.seconds, "; xmrender --rules " + args.rules if args.rules else ""))
    print("cents: pitch offset; loud: mean 20-ms loudness difference, dB; sim: spectral similarity; rows: row agreement")
    print()
    print("%-44s %-26s | %-26s | %s" % ("module", "ours: cents  loud  sim  rows", "xmp: cents  loud  sim  rows", "verdict"))
    with tempfile.TemporaryDirectory(prefix="fidelity.") as scratch:
        with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
            results = list(pool.map(lambda m: measure(m, args, scratch), modules))
    tally, within, counted = {}, {}, {}
    for r in results:
        name = os.path.relpath(r["module"], repo) if r["module"].startswith(repo) else r["module"]
        name = re.sub(r"^(\.\./)?shared/modules/|^build/modules/", "", name)
        if "verdict" not in r:
            print("%-44s %s" % (name[-44:], r.get("note", "")))
            continue
        v = r["verdict"]
        if r["ours"] is None and r["ours_error"]:
            v += ": " + r["ours_error"]
        print("%-44s %s | %s | %s" % (name[-44:], cells(r["ours"]), cells(r["xmp"]), v))
        kind = os.path.splitext(r["module"])[1].lower().lstrip(".")
        group = ("behaviour " if "behaviour" in r["module"] else "") + kind
        tally.setdefault(group, {}).setdefault(v.split(" (")[0].split(":")[0], 0)
        tally[group][v.split(" (")[0].split(":")[0]] += 1
        counted[group] = counted.get(group, 0) + 1
        if r["ours"] is not None and r["ours"]["cents"] is not None and abs(r["ours"]["cents"]) <= 2:
            within[group] = within.get(group, 0) + 1
    print()
    print("summary")
    for group in sorted(tally):
        t = tally[group]
        at_least = t.get("as close as xmp", 0) + t.get("closer than xmp", 0)
        print("  %-14s %3d modules: %3d as close as xmp or closer (%d closer), %d worse; %d within 2 cents of openmpt" %
              (group, counted[group], at_least, t.get("closer than xmp", 0), counted[group] - at_least,
               within.get(group, 0)))


if __name__ == "__main__":
    main()
