#!/usr/bin/env python3
"""Compares frames of the web capture with the native capture's.

usage: compare_frames.py WIDTHxHEIGHT NATIVE.png WEB.rgb [WEB.png]
Prints the share of pixels whose every channel is within 2 and within 16
levels, and the largest difference; writes the web frame as PNG when asked.
"""
import subprocess
import sys


def raw_rgb(png):
    return subprocess.run(["convert", png, "-depth", "8", "rgb:-"], check=True, capture_output=True).stdout


def main():
    size, native_png, web_rgb = sys.argv[1:4]
    width, height = (int(v) for v in size.split("x"))
    native = raw_rgb(native_png)
    with open(web_rgb, "rb") as f:
        web = f.read()
    count = width * height
    if len(native) != count * 3 or len(web) != count * 3:
        print(f"sizes differ: native {len(native)} bytes, web {len(web)} bytes, want {count * 3}")
        return 1
    if len(sys.argv) > 4:
        subprocess.run(["convert", "-size", size, "-depth", "8", "rgb:" + web_rgb, sys.argv[4]], check=True)
    within2 = within16 = 0
    largest = 0
    for i in range(0, count * 3, 3):
        d = max(abs(native[i] - web[i]), abs(native[i + 1] - web[i + 1]), abs(native[i + 2] - web[i + 2]))
        within2 += d <= 2
        within16 += d <= 16
        largest = max(largest, d)
    print(f"{100.0 * within2 / count:.2f} {100.0 * within16 / count:.2f} {largest}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
