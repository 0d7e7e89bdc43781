"""Finds the offline renderer's song in a capture of what the intro played.

usage: compare_audio.py [--no-gaps | --max-gap FRAMES] [--min-seconds S] CAPTURE.raw REFERENCE.wav
CAPTURE is raw 16-bit little-endian stereo at 44,100 Hz that starts some time
before the song; REFERENCE is xmrender's WAV of the song's first seconds.
The capture must contain the reference from its first sound on, sample for
sample or nearly so, with no gap or repeated block.
"""
import array
import sys
import wave


def frames(data):
    values = array.array("h")
    values.frombytes(data[: len(data) // 4 * 4])
    if sys.byteorder == "big":
        values.byteswap()
    return values


def first_sound(values, threshold=64):
    for i, v in enumerate(values):
        if abs(v) > threshold:
            return i - i % 2
    return -1


def main():
    args = sys.argv[1:]
    no_gaps = "--no-gaps" in args
    args = [a for a in args if a != "--no-gaps"]
    max_gap = None
    min_seconds = 5
    while len(args) > 2 and args[0] in ("--max-gap", "--min-seconds"):
        if args[0] == "--max-gap":
            max_gap = int(args[1])
        else:
            min_seconds = float(args[1])
        args = args[2:]
    capture = frames(open(args[0], "rb").read())
    with wave.open(args[1], "rb") as w:
        reference = frames(w.readframes(w.getnframes()))
    ref_start = first_sound(reference)
    cap_start = first_sound(capture)
    if ref_start < 0 or cap_start < 0:
        print("no sound in %s" % ("the capture" if cap_start < 0 else "the reference"))
        return 1
    # Align where the first sounding values differ least. The window is
    # short, since the sound path may run dry within the first milliseconds.
    window = 256
    best = None
    for shift in range(-4096, 4097, 2):
        c = cap_start + shift
        if c < 0:
            continue
        if c + window > len(capture):
            break
        errors = sum(abs(capture[c + k] - reference[ref_start + k]) for k in range(0, window))
        if best is None or errors < best[0]:
            best = (errors, c)
        if errors == 0:
            break
    # Walk both: the capture may hold stretches of silence that the host's
    # sound path inserted when it ran dry (an underrun outside the intro);
    # they are skipped and counted. Anything else that differs by more than
    # a rounding step is a fault.
    tolerance = 2
    c = best[1]  # both walk whole frames: c and k stay even
    k = ref_start
    gaps = []
    worst = 0

    def silent(at):
        return capture[at] == 0 and capture[at + 1] == 0

    while k + 1 < len(reference) and c + 1 < len(capture):
        d = max(abs(capture[c] - reference[k]), abs(capture[c + 1] - reference[k + 1]))
        if d <= tolerance:
            worst = max(worst, d)
            c += 2
            k += 2
            continue
        # The gap began where the song was near silence itself, perhaps a
        # few frames back; find the start of the silent run, then its end.
        begin = c
        while begin - 2 >= best[1] and silent(begin - 2):
            begin -= 2
        run = c
        while run + 1 < len(capture) and silent(run):
            run += 2
        if run + 1 >= len(capture):
            break  # the intro has ended: silence to the end
        if run == c:
            print("the capture differs from the song at %.3f s of the song (%d, %d against %d, %d)"
                  % (k / 2 / 44100.0, capture[c], capture[c + 1], reference[k], reference[k + 1]))
            return 1
        # The song goes on after the gap from where the gap began.
        k -= c - begin
        gaps.append((k / 2 / 44100.0, (run - begin) // 2))
        c = run
    seconds = (k - ref_start) / 2 / 44100.0
    print("song starts %.3f s into the capture; %.2f s of it match (largest difference %d); "
          "%d silent gaps inserted by the sound path%s"
          % ((best[1] - ref_start) / 2 / 44100.0, seconds, worst, len(gaps),
             "".join(" [%.3f s: %d frames]" % g for g in gaps)))
    if no_gaps and gaps:
        print("the song has gaps, though this device cannot run dry")
        return 1
    if max_gap is not None and any(g[1] > max_gap for g in gaps):
        print("a gap is longer than %d frames" % max_gap)
        return 1
    if seconds < min_seconds:
        print("too little of the song was captured")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
