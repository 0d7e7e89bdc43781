"""A picture of escapement-play on a terminal, for the manual: the program
in a tmux pane (its sound into SDL's disk driver), the pane's text and
attributes read back with capture-pane and drawn by headless Chromium.

usage: play_screenshot.py BUILD_DIR MODULE OUT.png [SECONDS [KEYS...]]
(the picture is taken SECONDS into the song, 8 by default, after the keys)
"""
import html
import os
import re
import shlex
import subprocess
import sys
import tempfile
import time

COLUMNS, LINES = 100, 30


def to_html(text):
    """The pane's lines with their SGR attributes (bold, reverse, dim) as
    spans; tmux writes an attribute when it changes, so it runs across lines."""
    out = []
    bold = reverse = dim = False
    for line in text.splitlines()[:LINES]:
        row = []
        for part in re.split(r"(\x1b\[[0-9;]*m)", line):
            if part.startswith("\x1b["):
                codes = [int(c) if c else 0 for c in part[2:-1].split(";")]
                for c in codes:
                    if c == 0:
                        bold = reverse = dim = False
                    elif c == 1:
                        bold = True
                    elif c == 7:
                        reverse = True
                    elif c == 2:
                        dim = True
                    elif c == 22:
                        bold = dim = False
                    elif c == 27:
                        reverse = False
                continue
            if part:
                classes = " ".join(n for n, on in (("b", bold), ("r", reverse), ("d", dim)) if on)
                row.append(f'<span class="{classes}">{html.escape(part)}</span>' if classes else html.escape(part))
        out.append("".join(row))
    while len(out) < LINES:
        out.append("")
    return "\n".join(out)


def main():
    build, module, picture = sys.argv[1], sys.argv[2], os.path.abspath(sys.argv[3])
    seconds = float(sys.argv[4]) if len(sys.argv) > 4 else 8
    keys = sys.argv[5:]
    socket = f"escapement-play-shot-{os.getpid()}"
    tmux = ["tmux", "-L", socket, "-f", "/dev/null"]
    command = " ".join(shlex.quote(a) for a in [os.path.join(build, "escapement-play"), module])
    script = f"exec env SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null {command} 2>/dev/null"
    subprocess.run([*tmux, "new-session", "-d", "-x", str(COLUMNS), "-y", str(LINES), "sh", "-c", script], check=True)
    subprocess.run([*tmux, "set-option", "-g", "status", "off"], check=True)
    try:
        time.sleep(0.5)
        for key in keys:
            subprocess.run([*tmux, "send-keys", key], check=True)
        time.sleep(seconds)
        subprocess.run([*tmux, "send-keys", "Space"], check=True)  # paused: a row that stays
        time.sleep(0.3)
        text = subprocess.run([*tmux, "capture-pane", "-p", "-e"], check=True, capture_output=True, text=True).stdout
    finally:
        subprocess.run([*tmux, "kill-server"], capture_output=True)
    page = f"""<!doctype html><meta charset="utf-8"><style>
body {{ margin: 0; background: #1d1f21; }}
pre {{ margin: 0; padding: 10px 12px; color: #c5c8c6; font: 14px/17px "DejaVu Sans Mono", monospace; }}
.b {{ font-weight: bold; color: #ffffff; }}
.r {{ background: #c5c8c6; color: #1d1f21; }}
.d {{ color: #6c6f6d; }}
</style><pre>{to_html(text)}</pre>"""
    with tempfile.TemporaryDirectory() as scratch:
        path = os.path.join(scratch, "pane.html")
        with open(path, "w") as f:
            f.write(page)
        width, height = COLUMNS * 9 + 24, LINES * 17 + 20
        subprocess.run(["chromium", "--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
                        f"--window-size={width},{height}", f"--screenshot={picture}", f"file://{path}"],
                       check=True, capture_output=True)
    print(picture)


if __name__ == "__main__":
    sys.exit(main())
