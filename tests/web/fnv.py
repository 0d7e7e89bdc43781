#!/usr/bin/env python3
"""32-bit FNV-1a of a 16-bit WAV file's sample bytes (after its 44-byte header)."""
import sys

h = 0x811C9DC5
with open(sys.argv[1], "rb") as f:
    data = f.read()[44:]
for b in data:
    h = ((h ^ b) * 16777619) & 0xFFFFFFFF
print(f"{h:08x}")
