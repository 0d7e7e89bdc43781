#!/usr/bin/python3
"""The checks of capture_ending.sh that read the frames and samples:
    capture_ending.py ending R RATE | library R LIBRARY SONG | fade RGB"""
import ctypes
import math
import struct
import sys

def ending():
    """The video at one rate: the card, the show, the fade of the pictures and
    of the sound. R RATE."""
    r = sys.argv[2]
    fps, rate, width, height = 10, int(sys.argv[3]), 160, 100
    step = rate // fps                                   # sound frames a show frame
    size = width * height * 3
    # The song starts in the show's frame 8 (the first after 0.75 s); the span
    # ends once the device has played the first block heard at position 28.
    block = next(int(line.split()[0]) for line in open(r + "/positions.txt") if int(line.split()[1]) == 28)
    # (the show plays and follows the song at 44100 Hz, whatever the video's rate)
    last = 8 + -(-block * 884 * fps // 44100) - 1         # the show's last frame in the video
    notice = 30                                          # 3 s of card
    video = open(r + "/video.rgb", "rb").read()
    frames = len(video) // size
    assert frames == notice + last, "the video holds %d frames, not %d + %d" % (frames, notice, last)
    frame = lambda k: video[k * size:(k + 1) * size]
    png = lambda t: open("%s/png-%s.rgb" % (r, t), "rb").read()

    # The card: black edges, light letters in the middle, fading in and out.
    card = frame(15)
    assert max(card[:width * 3 * 20]) == 0 and max(card[-width * 3 * 20:]) == 0, "the card's edges are not black"
    assert max(card) > 200, "the card has no letters"
    assert sum(frame(0)) < sum(card) and sum(frame(29)) < sum(card), "the card does not fade in and out"
    # Then the show from its first frame, as the PNG path draws it.
    assert frame(notice) == png(0.1), "the show's first frame differs after the card"
    assert frame(notice + 1049) == png(105), "an unfaded frame differs"

    # The fade: 20 frames, level (last + 1 - (n + 1)) / 20 for the show's frame n.
    def lround(x):
        return int(math.floor(x + 0.5)) if x >= 0 else -int(math.floor(-x + 0.5))
    def level(boundary):
        return min(1.0, max(0.0, float(last + 1 - boundary) / 20.0))
    n = 1075
    assert frame(notice + n - 1) == bytes(lround(v * level(n + 1)) for v in png(107.5)), "frame 1075 is not faded right"
    assert max(frame(frames - 1)) == 0, "the last frame is not black"

    # The sound: silence under the card and before the song, then the WAV's
    # samples, the last two seconds' scaled frame by frame.
    pcm = open(r + "/video.pcm", "rb").read()
    wav = open("%s/show-%d.wav" % (r, rate), "rb").read()[44:]
    silence = (notice + 7) * step * 4                    # the card, and the show's frames 1 to 7
    assert len(pcm) == silence + len(wav), "the video's sound holds %d bytes, the WAV %d" % (len(pcm), len(wav))
    assert pcm[:silence] == bytes(silence), "the sound before the song is not silent"
    heard = struct.unpack("<%dh" % (len(wav) // 2), wav)
    got = struct.unpack("<%dh" % (len(wav) // 2), pcm[silence:])
    want = list(heard)
    for p in range(8, last + 1):                         # the show's frame p carries `step` sound frames
        start, stop = level(p), level(p + 1)
        if start >= 1 and stop >= 1:
            continue
        base = (p - 8) * step
        for i in range(step):
            gain = start + (stop - start) * float(i + 1) / float(step)
            for c in range(2):
                want[(base + i) * 2 + c] = lround(heard[(base + i) * 2 + c] * gain)
    assert list(got) == want, "the sound is not faded sample by sample"
    assert max(abs(s) for s in got[-2 * step * 10:-2 * step * 9]) > 1000, "the fade is silent from its start"
    assert got[-2:] == (0, 0), "the last sample is not silent"
    print("ok: %d card frames, the show's %d frames to the start of position 28, faded over 2 s, at %d Hz" %
          (notice, last, rate))


def library():
    """Each WAV file, the song from its start, is the player library's render of
    the song at that rate. R LIBRARY SONG."""
    r, library, song = sys.argv[2:5]
    lib = ctypes.CDLL(library)
    lib.escapement_open_file.restype = ctypes.c_void_p
    lib.escapement_open_file.argtypes = [ctypes.c_char_p, ctypes.c_int, ctypes.c_void_p]
    lib.escapement_render.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_long, ctypes.c_int, ctypes.c_long]
    lib.escapement_free.argtypes = [ctypes.c_void_p]
    for rate in (44100, 48000):
        wav = open("%s/show-%d.wav" % (r, rate), "rb").read()
        frames = (len(wav) - 44) // 4
        player = lib.escapement_open_file(song.encode(), 0, None)  # the intro's rules
        buffer = (ctypes.c_int16 * (2 * frames))()
        assert lib.escapement_render(player, buffer, frames, 0, rate) == frames
        lib.escapement_free(player)
        assert wav[44:] == bytes(buffer), "the WAV at %d Hz differs from the song rendered at that rate" % rate
        print("ok: %d frames at %d Hz, the song as the library renders it" % (frames, rate))


def fade():
    """--fade 0.5 on a --to span of 1 s fades its last five frames. RGB."""
    v = open(sys.argv[2], "rb").read()
    size = 160 * 100 * 3
    frames = [v[k * size:(k + 1) * size] for k in range(len(v) // size)]
    assert len(frames) == 10, "%d frames" % len(frames)
    assert max(frames[-1]) == 0 and max(frames[4]) > 0, "the fade is not the last five frames"


{"ending": ending, "library": library, "fade": fade}[sys.argv[1]]()
