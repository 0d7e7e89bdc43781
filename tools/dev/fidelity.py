#!/usr/bin/python3
"""How close the player comes to how the trackers played real files.

Renders every module of the given folders or files (default: the fetched
modules: $MODULES, or build/modules) with our xmrender and with two other players,
libopenmpt and libxmp, through their libraries' public C interfaces (the
helper tools/dev/fidelity_peers.c, built here on the fly), run as black
boxes, and compares each render with libopenmpt's:

  cents   pitch offset (positive: sharper), measured channel by channel on
          solo renders (ours with --solo, the peers with every other channel
          muted) as the shift of the long-term log-frequency spectrum that
          best matches; the figure is the largest offset of a channel that
          carries at least 5 % of the song's energy (a song whose tonal
          channels are flat reads flat even beside drums)
  loud    mean difference of the 20-ms loudness tracks in dB, per block of
          the song (blocks where both are near silence count as equal),
          once the constant gain between the players is taken out (their
          median difference where both are well above silence, at most
          6 dB): a render loud where the other is silent differs by its
          level
  sim     spectral similarity: mean correlation of the 50-ms spectra in 48
          log-spaced bands (1 = the same colour of sound at every moment)
  rows    row-sequence agreement: the share of libopenmpt's positions
          (order and row after every 20-ms block, from the library) that
          the other player also reports within 100 ms; ours come from
          xmrender --positions, xmp's from its library; a render that ends
          early counts as disagreeing

and the same for xmp against openmpt, the yardstick. Verdict per module:
"closer than xmp", "as close as xmp" or "worse" (naming the measures
that fall behind), then a summary. A measuring tool, not a test.

usage: tools/dev/fidelity.py [--seconds N] [--solo-seconds N] [--rules intro|tracker]
                         [--jobs N] [--xmrender PATH] [FOLDER|FILE ...]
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
SUFFIXES = (".mod", ".xm", ".s3m", ".it", ".stk", ".nst", ".m15", ".st26", ".ice", ".wow")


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


def build_peers(scratch):
    """The helper that renders with the peers' libraries, compiled into the
    scratch folder."""
    source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fidelity_peers.c")
    binary = os.path.join(scratch, "fidelity_peers")
    done = subprocess.run(["cc", "-O2", "-o", binary, source, "-lopenmpt", "-lxmp", "-lm"], stderr=subprocess.PIPE)
    if done.returncode != 0:
        sys.exit("fidelity: cannot build the peers' helper (make fidelity installs libopenmpt-dev and libxmp-dev):\n" +
                 done.stderr.decode("latin-1"))
    return binary


def render_peer(peers, which, module, base, seconds, solo=0):
    """A peer's render (mono, floats) and positions, and the module's
    channel count; (None, None, 0) when the peer refuses the file."""
    raw, pos = base + "." + which + ".raw", base + "." + which + ".positions"
    try:
        done = subprocess.run([peers, which, module, str(seconds), raw, pos, str(solo)], stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, timeout=seconds * 4 + 60)
    except subprocess.TimeoutExpired:
        return None, None, 0
    if done.returncode != 0:
        return None, None, 0
    audio = np.fromfile(raw, dtype="<i2").astype(np.float64) / 32768.0
    audio = audio[: len(audio) // 2 * 2].reshape(-1, 2).mean(axis=1)
    positions = []
    with open(pos) as f:
        for line in f:
            cols = line.split()
            if len(cols) == 3:
                # the position at the block's end stands for the block's middle
                positions.append((float(cols[0]) + 0.01, (int(cols[1]), int(cols[2]))))
    for path in (raw, pos):
        os.remove(path)
    channels = int(done.stdout.split()[0]) if done.stdout.split() else 0
    return audio, positions, channels


def render_ours(xmrender, module, wav, seconds, rules, solo=0):
    pos = wav + ".positions"
    command = [xmrender, "--quiet", "--max-seconds", str(seconds), "--positions", pos]
    if rules:
        command += ["--rules", rules]
    if solo:
        command += ["--solo", str(solo)]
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


GAIN_LIMIT = 6.0  # dB: the largest gain between two players taken as theirs


def loudness_difference(ours, ref):
    return level_difference(block_db(ours, 882), block_db(ref, 882))


def level_difference(a, b):
    """The difference of two renders' 20-ms levels (a, b, in dB), per block
    of the longer render: the blocks where either is audible (above -50 dB)
    add their difference, those where both are near silence none. Levels
    below -60 dB count as -60, so a block loud in one render and silent in
    the other differs by its level above that. The players' constant gain
    is taken out first: the median difference over the blocks where both
    are well above silence (-35 dB), or, where fewer than ten are, the
    ratio of the renders' whole energies, held within GAIN_LIMIT either
    way, so that a render loud where the other is near silence (a module
    built to cancel) does not pass for a louder player's."""
    n = max(len(a), len(b))
    a = np.pad(a, (0, n - len(a)), constant_values=-100)
    b = np.pad(b, (0, n - len(b)), constant_values=-100)
    audible = np.maximum(a, b) > -50
    if not audible.any():
        return 0.0
    both = np.minimum(a, b) > -35
    if both.sum() >= 10:
        gain = float(np.median(a[both] - b[both]))
    else:
        gain = float(10 * np.log10(np.power(10, a / 10).sum() / np.power(10, b / 10).sum()))
    gain = min(max(gain, -GAIN_LIMIT), GAIN_LIMIT)
    a, b = np.maximum(a[audible] - gain, -60), np.maximum(b[audible], -60)
    return float(np.abs(a - b).sum() / n)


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


def compare(audio, positions, ref_audio, ref_positions, cents):
    return {
        "cents": cents,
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


def channel_pitch(module, args, base, peers, channels):
    """The pitch offsets of ours and xmp's against openmpt, channel by
    channel on solo renders: for each, the largest offset among the channels
    that carry at least 5 % of the energy of openmpt's solo renders."""
    ours, xmp, energy = [], [], []
    for c in range(1, min(channels, 64) + 1):
        ref, _, _ = render_peer(peers, "openmpt", module, base + ".solo", args.solo_seconds, c)
        if ref is None or len(ref) == 0 or not ref.any():
            continue
        wav = base + ".solo.ours.wav"
        positions, _ = render_ours(args.xmrender, module, wav, args.solo_seconds, args.rules, c)
        audio = read_wav(wav) if positions is not None else None
        other, _, _ = render_peer(peers, "xmp", module, base + ".solo", args.solo_seconds, c)
        energy.append(float((ref ** 2).mean()))
        ours.append(pitch_cents(audio, ref) if audio is not None and len(audio) else None)
        xmp.append(pitch_cents(other, ref) if other is not None and len(other) else None)
        for suffix in (".solo.ours.wav", ".solo.ours.wav.positions"):
            try:
                os.remove(base + suffix)
            except OSError:
                pass
    total = sum(energy)

    def largest(values):
        kept = [v for v, e in zip(values, energy) if v is not None and e >= 0.05 * total]
        return max(kept, key=abs) if kept else None
    return largest(ours), largest(xmp)


def measure(module, args, scratch, peers):
    base = os.path.join(scratch, hashlib.md5(module.encode()).hexdigest())
    result = {"module": module}
    ref_audio, ref_positions, channels = render_peer(peers, "openmpt", module, base, args.seconds)
    if ref_audio is None or len(ref_audio) == 0:
        result["note"] = "openmpt does not play it"
    ours_positions, error = render_ours(args.xmrender, module, base + ".ours.wav", args.seconds, args.rules)
    ours_audio = read_wav(base + ".ours.wav") if ours_positions is not None else None
    xmp_audio, xmp_positions, _ = render_peer(peers, "xmp", module, base, args.seconds)
    if xmp_audio is not None and len(xmp_audio) == 0:
        xmp_audio = None
    result["ours_error"] = error if ours_audio is None else ""
    if ref_audio is not None and len(ref_audio) > 0:
        ours_cents, xmp_cents = channel_pitch(module, args, base, peers, channels)
        result["ours"] = compare(ours_audio, ours_positions, ref_audio, ref_positions, ours_cents) if ours_audio is not None else None
        result["xmp"] = compare(xmp_audio, xmp_positions, ref_audio, ref_positions, xmp_cents) if xmp_audio is not None else None
        result["verdict"] = verdict(result["ours"], result["xmp"])
    for suffix in (".ours.wav", ".ours.wav.positions"):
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
    parser.add_argument("--solo-seconds", type=int, default=30,
                        help="render each channel alone up to N seconds for its pitch (default 30)")
    parser.add_argument("--rules", choices=("intro", "tracker"), help="passed to xmrender")
    parser.add_argument("--jobs", type=int, default=int(os.environ.get("JOBS", "2")))
    parser.add_argument("--xmrender", default=os.path.join(repo, "build", "xmrender"))
    args = parser.parse_args()
    paths = args.paths or [os.environ.get("MODULES") or os.path.join(repo, "build", "modules")]
    modules = modules_in(paths)
    if not modules:
        sys.exit("fidelity: no modules in " + ", ".join(paths))
    print("%d modules, up to %d s each (channels alone %d s); ours and xmp against openmpt%s" %
          (len(modules), args.seconds, args.solo_seconds, "; xmrender --rules " + args.rules if args.rules else ""))
    print("cents: largest pitch offset of a channel; loud: mean 20-ms loudness difference, dB; sim: spectral similarity;"
          " rows: row agreement")
    print()
    print("%-44s %-26s | %-26s | %s" % ("module", "ours: cents  loud  sim  rows", "xmp: cents  loud  sim  rows", "verdict"))
    with tempfile.TemporaryDirectory(prefix="fidelity.") as scratch:
        peers = build_peers(scratch)
        with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
            results = list(pool.map(lambda m: measure(m, args, scratch, peers), modules))
    tally, within, counted = {}, {}, {}
    for r in results:
        name = os.path.relpath(r["module"], repo) if r["module"].startswith(repo) else r["module"]
        name = re.sub(r"^build/modules/", "", name)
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
        if group.endswith("it"):
            # The IT target: at least 9 in 10 as close to openmpt as xmp is, or closer.
            needed = -(-counted[group] * 9 // 10)
            print("  %-14s target: at least 9 in 10 (%d of %d) as close as xmp or closer: %s" %
                  ("", needed, counted[group], "met" if at_least >= needed else "not met, %d short" % (needed - at_least)))


if __name__ == "__main__":
    main()
