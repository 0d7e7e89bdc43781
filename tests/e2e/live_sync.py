"""How far the show's pictures are from the song as it is heard, in one recording.

usage: live_sync.py [--check MEDIAN_MS P95_MS FIRST_MS] [--label TEXT] [--json FILE] [--lag MS]
                    RECORDING REFERENCE.wav EVENTS.tsv
       live_sync.py --probe LOG [--label TEXT] [--json FILE] RECORDING

RECORDING holds the show's picture and the sound it played, both stamped on
one clock (a live recording through x11grab and a sound server's monitor,
or the capture tool's video). REFERENCE is xmrender's rendering of the song
with the intro's rules from its start, EVENTS its --events file.

The song is found in the recorded sound by its samples, around every event,
so a gap in the sound moves only the events after it. The events looked for
in the picture are the title section's: a flash at row 0 of orders 0 and 1
(the picture turns white) and a beat at rows 8, 24, 40 and 56 until the
second title closes up at row 48 (the title's letters jump: the change from
one picture to the next is more than 1.8 times the change just before). A picture event is placed half a recorded frame
before the first frame that shows it (it happened somewhere in between).
Each offset is picture minus sound, in ms: positive when the picture is
late. The first title (row 0 of order 0, with the song's first note) is
given apart from the distribution of the others. --check fails (exit 1) when the median offset is not within
+-MEDIAN_MS, the 95th percentile of |offset| not within P95_MS, the first
title not within FIRST_MS of the first note, or more than two events are
not seen. --lag takes the recording's own lag (picture less sound, as
--probe measured it) away from every offset; the offsets as recorded are
printed beside them.

--probe measures that lag on a known stimulus, sync_probe's recording: its
flashes and clicks, each found in the recording and set against the wall
clock time the probe logged for it (the flash's swap, the click's play
time as the sound server gave it). It prints the lag of the picture, of
the sound, and the picture's less the sound's.
"""
import json
import subprocess
import sys
import wave

import numpy as np

RATE = 44100
WIDTH, HEIGHT = 200, 125


def probe(path, stream, entries):
    out = subprocess.run(
        ["ffprobe", "-v", "error", "-select_streams", stream, "-show_entries", entries, "-of", "csv=p=0", path],
        check=True, capture_output=True, text=True).stdout
    return [line.split(",") for line in out.split("\n") if line.strip()]


def sound(path):
    """The recorded sound as int16 frames, and the clock time of its first frame."""
    raw = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-map", "0:a:0", "-f", "s16le", "-ac", "2",
                          "-ar", str(RATE), "-"], check=True, capture_output=True).stdout
    samples = np.frombuffer(raw, dtype="<i2").reshape(-1, 2)
    # Packets carry the clock's time of their first frame; a sound server's
    # first packets are placed while its clock filter settles, so the start
    # is the median over all packets of their time less the frames before.
    starts, before = [], 0
    for pts, size in probe(path, "a:0", "packet=pts_time,size"):
        starts.append(float(pts) - before / RATE)
        before += int(size) // 4
    settled = starts[len(starts) // 10:] or starts
    return samples, float(np.median(settled))


def pictures(path):
    """Small grey pictures and their clock times."""
    raw = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-map", "0:v:0", "-fps_mode", "passthrough",
                          "-vf", "scale=%d:%d:flags=area,format=gray" % (WIDTH, HEIGHT), "-f", "rawvideo", "-"],
                         check=True, capture_output=True).stdout
    frames = np.frombuffer(raw, dtype=np.uint8).reshape(-1, HEIGHT, WIDTH).astype(np.int16)
    times = np.array([float(t[0]) for t in probe(path, "v:0", "frame=pts_time")])
    n = min(len(frames), len(times))
    return frames[:n], times[:n]


def picture_events(frames, times):
    """(time, kind) of every flash and beat seen in the pictures."""
    mean = frames.reshape(len(frames), -1).mean(axis=1)
    change = np.zeros(len(frames))
    change[1:] = np.abs(np.diff(frames, axis=0)).reshape(len(frames) - 1, -1).mean(axis=1)
    found = []
    for i in range(4, len(frames)):
        interval = times[i] - times[i - 1]
        at = times[i] - interval / 2
        if mean[i] - mean[i - 1] > 60:
            found.append((at, "flash"))
        elif mean[i] < 40 and mean[i - 1] < 40:
            calm = change[i - 2:i].min()
            if change[i] > 1.8 * calm + 0.2:
                found.append((at, "beat"))
    return found


def expected_events(events_path):
    """(reference frame, kind, order, row) of the title section's events."""
    wanted = []
    with open(events_path) as f:
        next(f)
        for line in f:
            cells = line.rstrip("\n").split("\t")
            if cells[2] != "row":
                continue
            frame, order, row = int(cells[0]), int(cells[3]), int(cells[4])
            if order > 1 or (order == 1 and row >= 48):
                break  # the second title closes up at row 48
            if row == 0:
                wanted.append((frame, "flash", order, row))
            elif row % 16 == 8:
                wanted.append((frame, "beat", order, row))
    return wanted


def locate(recorded, reference, frame, guess, reach=RATE):
    """The recorded frame where reference frame `frame` is heard, searched
    within `reach` frames of `guess`, from the first of a few windows at or
    after it that is found. (A sound server's monitor can miss the first
    milliseconds of a stream: the sink rewinds what it had rendered ahead
    to start the stream at once, after the monitor has passed it on.)"""
    for skip in (0, 512, 2048, 8192):
        at = locate_window(recorded, reference, frame + skip, guess + skip, reach)
        if at is not None:
            return at - skip
    return None


def locate_window(recorded, reference, frame, guess, reach):
    """Where the window at `frame` is: exactly where the samples match, else
    where they differ least."""
    window = 2048
    ref = reference[frame:frame + window].astype(np.int32)
    if len(ref) < window or not ref.any():
        return None
    lo, hi = max(0, guess - reach), min(len(recorded) - window, guess + reach)
    if hi <= lo:
        return None
    needle = ref.astype("<i2").tobytes()
    hay = recorded[lo:hi + window].tobytes()
    at = hay.find(needle)
    while at >= 0 and at % 4:
        at = hay.find(needle, at + 1)
    if at >= 0:
        return lo + at // 4
    best, where = None, None
    left = ref[:, 0]
    for start in range(lo, hi, 1):
        d = np.abs(recorded[start:start + window, 0].astype(np.int32) - left).sum()
        if best is None or d < best:
            best, where = d, start
    return where if best is not None and best < window * 64 else None


def onsets(recorded, start):
    """Clock times of the clicks: a loud frame after 20 ms of quiet."""
    loud = np.abs(recorded.astype(np.int32)).max(axis=1) > 8000
    found, last = [], -RATE
    for i in np.nonzero(loud)[0]:
        if i - last > 882:
            found.append(start + i / RATE)
        last = i
    return found


def lags(logged, recorded):
    """Recorded less logged time of each logged event, in ms (a recorded
    event within 150 ms of it)."""
    out = []
    for t in logged:
        near = [r for r in recorded if abs(r - t) < 0.15]
        if near:
            out.append((min(near, key=lambda r: abs(r - t)) - t) * 1000)
    return out


def probe_main(log_path, recording, label, json_path):
    logged = {"picture": [], "sound": []}
    with open(log_path) as f:
        for line in f:
            kind, seconds = line.split()
            logged[kind].append(float(seconds))
    recorded, sound_start = sound(recording)
    frames, times = pictures(recording)
    flashes = [t for t, kind in picture_events(frames, times) if kind == "flash"]
    picture = lags(logged["picture"], flashes)
    heard = lags(logged["sound"], onsets(recorded, sound_start))
    if len(picture) < len(logged["picture"]) - 2 or len(heard) < len(logged["sound"]) - 2 or not picture or not heard:
        print("%sprobe: %d of %d flashes and %d of %d clicks found" % (
            label, len(picture), len(logged["picture"]), len(heard), len(logged["sound"])))
        return 1
    lag = float(np.median(picture)) - float(np.median(heard))
    summary = {"picture_lag_ms": round(float(np.median(picture)), 1),
               "picture_lag_p5_ms": round(float(np.percentile(picture, 5)), 1),
               "picture_lag_p95_ms": round(float(np.percentile(picture, 95)), 1),
               "sound_lag_ms": round(float(np.median(heard)), 1),
               "sound_lag_p5_ms": round(float(np.percentile(heard, 5)), 1),
               "sound_lag_p95_ms": round(float(np.percentile(heard, 95)), 1),
               "lag_ms": round(lag, 1)}
    print("%srecording's lag on the probe: picture %+.1f ms (%+.1f … %+.1f, %d flashes), sound %+.1f ms "
          "(%+.1f … %+.1f, %d clicks); picture less sound %+.1f ms" % (
              label, summary["picture_lag_ms"], summary["picture_lag_p5_ms"], summary["picture_lag_p95_ms"],
              len(picture), summary["sound_lag_ms"], summary["sound_lag_p5_ms"], summary["sound_lag_p95_ms"],
              len(heard), lag))
    if json_path:
        with open(json_path, "w") as f:
            json.dump(summary, f)
    return 0


def main():
    args = sys.argv[1:]
    check, label, json_path, lag, probe_log = None, "", None, 0.0, None
    while args and args[0].startswith("--"):
        if args[0] == "--check":
            check = tuple(float(v) for v in args[1:4])
            args = args[4:]
        elif args[0] == "--label":
            label, args = args[1], args[2:]
        elif args[0] == "--json":
            json_path, args = args[1], args[2:]
        elif args[0] == "--lag":
            lag, args = float(args[1]), args[2:]
        elif args[0] == "--probe":
            probe_log, args = args[1], args[2:]
        else:
            print("live_sync.py: unknown option %s" % args[0], file=sys.stderr)
            return 2
    if probe_log:
        return probe_main(probe_log, args[0], label, json_path)
    recording, reference_path, events_path = args
    with wave.open(reference_path, "rb") as w:
        reference = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2").reshape(-1, 2)
    recorded, sound_start = sound(recording)
    frames, times = pictures(recording)
    seen = picture_events(frames, times)

    # The song's first sound, then every event from where the one before it was.
    first = int(np.argmax(np.abs(reference).max(axis=1) > 0))
    loud = np.nonzero(np.abs(recorded).max(axis=1) > 64)[0]
    if not len(loud):
        print("%sno sound in the recording" % label)
        return 1
    shift = None
    start = locate(recorded, reference, first, int(loud[0]) - first, reach=4096)
    if start is None:
        print("%sthe song is not in the recorded sound" % label)
        return 1
    shift = start - first
    shifts = [shift]
    rows = []
    for frame, kind, order, row in expected_events(events_path):
        at = locate(recorded, reference, frame, frame + shift, reach=8192)
        if at is None:  # silence there: the alignment of the event before
            at = frame + shift
        else:
            shift = at - frame
            shifts.append(shift)
        heard = sound_start + at / RATE
        near = [t for t, k in seen if k == kind and abs(t - heard) < 0.45]
        if not near:
            rows.append({"order": order, "row": row, "kind": kind, "heard": heard, "offset_ms": None})
            continue
        picture = min(near, key=lambda t: abs(t - heard))
        rows.append({"order": order, "row": row, "kind": kind, "heard": heard,
                     "offset_ms": round((picture - heard) * 1000 - lag, 1),
                     "recorded_ms": round((picture - heard) * 1000, 1)})
    # The first title is its own figure: it comes with the song's first note.
    first_title = rows[0]["offset_ms"] if rows and rows[0]["row"] == 0 and rows[0]["order"] == 0 else None
    offsets = [r["offset_ms"] for r in rows[1:] if r["offset_ms"] is not None]
    missing = [r for r in rows if r["offset_ms"] is None]
    for r in rows:
        print("%sorder %d row %2d %-5s %s" % (
            label, r["order"], r["row"], r["kind"], "not seen" if r["offset_ms"] is None else
            "%+7.1f ms" % r["offset_ms"] + (" (recorded %+.1f)" % r["recorded_ms"] if lag else "")))
    if not offsets:
        print("%sno event seen" % label)
        return 1
    median = float(np.median(offsets))
    p95 = float(np.percentile(np.abs(offsets), 95))
    lo, hi = float(np.percentile(offsets, 5)), float(np.percentile(offsets, 95))
    # Where the song moved against the recording between two events, the
    # sound had a gap (or repeated itself) there.
    gaps = sum(1 for a, b in zip(shifts, shifts[1:]) if a != b)
    recorded_offsets = [r["recorded_ms"] for r in rows[1:] if r["offset_ms"] is not None]
    summary = {"events": len(rows), "sound_gaps": gaps, "recording_lag_ms": lag,
               "recorded_median_ms": round(float(np.median(recorded_offsets)), 1), "seen": len(offsets), "median_ms": round(median, 1),
               "p5_ms": round(lo, 1), "p95_ms": round(hi, 1), "abs_p95_ms": round(p95, 1),
               "first_title_ms": first_title, "offsets_ms": offsets}
    print("%s%d of %d events after the first title seen; median %+.1f ms, p5 %+.1f, p95 %+.1f, 95%% within %.1f ms; "
          "first title %s; %d gaps in the sound%s" % (
              label, len(offsets), len(rows) - 1, median, lo, hi, p95,
              "not seen" if first_title is None else "%+.1f ms" % first_title, gaps,
              "; the recording's lag of %+.1f ms taken away (as recorded: median %+.1f ms)" % (
                  lag, summary["recorded_median_ms"]) if lag else ""))
    if json_path:
        with open(json_path, "w") as f:
            json.dump(summary, f)
    if check:
        limit_median, limit_p95, limit_first = check
        failures = []
        if len(missing) > 2:  # a beat can hide in a busy machine's jitter
            failures.append("%d events not seen in the picture" % len(missing))
        if abs(median) > limit_median:
            failures.append("median %+.1f ms beyond +-%g" % (median, limit_median))
        if p95 > limit_p95:
            failures.append("95%% within %.1f ms, beyond %g" % (p95, limit_p95))
        if first_title is None or abs(first_title) > limit_first:
            failures.append("first title %s, beyond +-%g ms" % (first_title, limit_first))
        if failures:
            print("%sout of sync: %s" % (label, "; ".join(failures)))
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
