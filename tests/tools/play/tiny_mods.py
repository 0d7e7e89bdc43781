"""Writes small 4-channel MOD modules for escapement-play's tests.

tiny_mods.py FOLDER: FOLDER/a.mod (a second long: 16 rows at speed 3, all
four channels playing notes), FOLDER/b.mod (two orders of 16 rows, the
second an octave up, channel 2 alone on its own instrument) and
FOLDER/c.mod (two songs in one order list: order 0 jumps back to itself,
order 1 is a second song) and FOLDER/d.mod (b.mod with a first order of 64
rows, four seconds).
"""
import math
import os
import struct
import sys

PERIODS = {"C-2": 428, "D-2": 381, "E-2": 339, "G-2": 285, "C-3": 214, "E-3": 170, "G-3": 143}


def sample(kind, length):
    if kind == "square":
        return bytes((40 if (i // 16) % 2 else 256 - 40) for i in range(length))
    return bytes(int(round(60 * math.sin(2 * math.pi * i / 32))) & 0xFF for i in range(length))


def cell(note=None, instrument=0, effect=0, parameter=0):
    period = PERIODS[note] if note else 0
    return bytes([(instrument & 0xF0) | (period >> 8), period & 0xFF, ((instrument & 0x0F) << 4) | effect, parameter])


def module(title, patterns, orders):
    out = bytearray(title.encode().ljust(20, b"\0"))
    waves = [sample("sine", 64), sample("square", 64)]
    for i in range(31):
        if i < len(waves):
            name = f"wave {i + 1}".encode().ljust(22, b"\0")
            out += name + struct.pack(">HBBHH", len(waves[i]) // 2, 0, 64, 0, len(waves[i]) // 2)
        else:
            out += bytes(22) + struct.pack(">HBBHH", 0, 0, 0, 0, 1)
    out += bytes([len(orders), 127]) + bytes(orders).ljust(128, b"\0") + b"M.K."
    for rows in patterns:
        for r in range(64):
            for c in range(4):
                out += rows.get((r, c), cell())
    for w in waves:
        out += w
    return bytes(out)


def main(folder):
    os.makedirs(folder, exist_ok=True)
    notes = ["C-2", "E-2", "G-2", "C-3"]
    a = {}
    for r in range(0, 16, 2):
        for c in range(4):
            a[(r, c)] = cell(notes[(r // 2 + c) % 4], 1 + c % 2)
    a[(0, 3)] = cell(notes[3], 2, 0xF, 3)  # speed 3
    a[(15, 0)] = cell(None, 0, 0xD, 0)  # on to the next order: the end
    b0, b1 = {}, {}
    for r in range(0, 16, 4):
        b0[(r, 0)] = cell("C-2", 1)
        b0[(r, 1)] = cell("G-2", 2)
        b1[(r, 0)] = cell("C-3", 1)
        b1[(r, 1)] = cell("G-3", 2)
    b0[(0, 2)] = cell(None, 0, 0xF, 3)
    b0[(15, 2)] = cell(None, 0, 0xD, 0)
    b1[(15, 2)] = cell(None, 0, 0xD, 0)
    c0, c1 = dict(b0), dict(b1)
    c0[(15, 2)] = cell(None, 0, 0xB, 0)  # back to order 0: the first song is order 0 alone
    c1[(0, 2)] = cell(None, 0, 0xF, 2)
    with open(os.path.join(folder, "c.mod"), "wb") as f:
        f.write(module("tiny c", [c0, c1], [0, 1]))
    d0 = dict(b0)
    del d0[(15, 2)]
    with open(os.path.join(folder, "d.mod"), "wb") as f:
        f.write(module("tiny d", [d0, b1], [0, 1]))
    with open(os.path.join(folder, "a.mod"), "wb") as f:
        f.write(module("tiny a", [a], [0]))
    with open(os.path.join(folder, "b.mod"), "wb") as f:
        f.write(module("tiny b", [b0, b1], [0, 1]))


if __name__ == "__main__":
    main(sys.argv[1])
