"""escapement-play's share of one core while it plays a long song through
SDL's disk audio driver (into /dev/null, at the device's own pace): without
a terminal (the sound alone), and on a tmux terminal of 120 x 40 with the
screen redrawn as the song goes; also the bytes a second it sends to the
terminal. Figures only: no target is checked here.

usage: bench_play.py BUILD_DIR MODULES_DIR [SECONDS]
"""
import os
import re
import shlex
import subprocess
import sys
import tempfile
import time


def cpu_seconds(pid):
    """User and system time of a running process, from /proc."""
    fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def longest_module(xmrender, folder):
    best, best_length = None, -1.0
    for name in sorted(os.listdir(folder)):
        if not re.search(r"\.(xm|mod|s3m)$", name, re.I):
            continue
        path = os.path.join(folder, name)
        info = subprocess.run([xmrender, "--info", path], capture_output=True).stdout.decode("latin-1")
        found = re.search(r"^length\s+([0-9.]+) s", info, re.M)
        channels = re.search(r"^channels\s+(\d+)", info, re.M)
        if found and channels and float(found.group(1)) * int(channels.group(1)) > best_length:
            best, best_length = path, float(found.group(1)) * int(channels.group(1))
    return best


def measure(pid, seconds):
    """The process's CPU share over `seconds` of wall time, after a second to settle."""
    time.sleep(1)
    cpu0, wall0 = cpu_seconds(pid), time.monotonic()
    time.sleep(seconds)
    return (cpu_seconds(pid) - cpu0) / (time.monotonic() - wall0)


def main():
    build, modules = sys.argv[1], sys.argv[2]
    seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 20
    play = os.path.join(build, "escapement-play")
    song = longest_module(os.path.join(build, "xmrender"), modules)
    if not song or not os.path.exists(play):
        print("escapement-play: no module or no program to measure")
        return 0
    env = {**os.environ, "SDL_AUDIODRIVER": "disk", "SDL_DISKAUDIOFILE": "/dev/null"}
    print(f"escapement-play on {os.path.basename(song)}, {seconds:g} s each, share of one core:")

    quiet = subprocess.Popen([play, "--loops", "100", song], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
    try:
        share = measure(quiet.pid, seconds)
    finally:
        quiet.terminate()
        quiet.wait()
    print(f"  sound alone (no terminal)        {100 * share:6.2f} %   (target under 1 %)")

    with tempfile.TemporaryDirectory() as scratch:
        socket = f"escapement-play-bench-{os.getpid()}"
        tmux = ["tmux", "-L", socket, "-f", "/dev/null"]
        pidfile, count = os.path.join(scratch, "pid"), os.path.join(scratch, "bytes")
        command = " ".join(shlex.quote(a) for a in [play, "--loops", "100", song])
        script = f"echo $$ > {shlex.quote(pidfile)}; exec env SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null {command} 2>/dev/null"
        subprocess.run([*tmux, "new-session", "-d", "-x", "120", "-y", "40", "sh", "-c", script], check=True)
        try:
            while not os.path.exists(pidfile) or not open(pidfile).read().strip():
                time.sleep(0.05)
            pid = int(open(pidfile).read())
            subprocess.run([*tmux, "pipe-pane", "-o", f"wc -c > {shlex.quote(count)}"], check=True)
            start = time.monotonic()
            share = measure(pid, seconds)
            subprocess.run([*tmux, "pipe-pane"], check=True)
            elapsed = time.monotonic() - start
            time.sleep(0.3)
            sent = int(open(count).read().split()[0]) if os.path.exists(count) else 0
        finally:
            subprocess.run([*tmux, "kill-server"], capture_output=True)
    print(f"  with the screen (tmux 120 x 40)  {100 * share:6.2f} %   (target under 2 %), {sent / elapsed / 1024:.1f} KiB/s to the terminal")
    return 0


if __name__ == "__main__":
    sys.exit(main())
