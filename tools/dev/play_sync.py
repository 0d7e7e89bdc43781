"""escapement-play's screen against its sound on a live sound server.

usage: play_sync.py PLAY XMRENDER MODULE SCRATCH [VAR=VALUE...]

Starts a PulseAudio server with a null sink in SCRATCH (no sound card
needed), records the sink's monitor with parec, each chunk stamped with the
clock as it arrives, and runs PLAY on MODULE (--loops 20) in a tmux pane of
100 x 30 with the variables given (e.g. PULSE_LATENCY_MSEC=20). For 12
seconds it reads the pane as fast as tmux answers and notes when the row
shown changes. Each row's frame comes from XMRENDER --events; the song is
found in the recording by its first sound. Prints, for the rows seen, the
time shown less the time heard, in ms (median, 5th and 95th percentiles,
least and most). The pane is read with a lag of its own: the program
redraws every 10 ms and tmux passes it on, a few ms.
"""
import os
import re
import shlex
import statistics
import subprocess
import sys
import threading
import time
import wave

RATE = 44100


def main():
    if len(sys.argv) < 5:
        sys.exit(__doc__)
    play, xmrender, module, scratch = (os.path.abspath(a) for a in sys.argv[1:5])
    variables = " ".join(shlex.quote(v) for v in sys.argv[5:])
    os.makedirs(scratch, exist_ok=True)
    env = dict(os.environ, HOME=os.path.join(scratch, "home"), XDG_RUNTIME_DIR=os.path.join(scratch, "run"))
    os.makedirs(env["HOME"], exist_ok=True)
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
    socket = os.path.join(scratch, "pulse.sock")
    if os.path.exists(socket):
        os.remove(socket)
    server = subprocess.Popen(
        ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disable-shm=yes",
         "--log-target=file:" + os.path.join(scratch, "pulse.log"),
         f"--load=module-native-protocol-unix socket={socket} auth-anonymous=1",
         f"--load=module-null-sink sink_name=show rate={RATE} format=s16le channels=2"],
        env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    env["PULSE_SERVER"] = "unix:" + socket
    tmux = ["tmux", "-L", f"play-sync-{os.getpid()}", "-f", "/dev/null"]
    recorder = None
    try:
        for _ in range(50):
            if subprocess.run(["pactl", "info"], env=env, capture_output=True).returncode == 0:
                break
            time.sleep(0.1)
        subprocess.run(["pactl", "set-default-sink", "show"], env=env, check=True, capture_output=True)
        recorder = subprocess.Popen(["parec", "-d", "show.monitor", "--raw", "--format=s16le", f"--rate={RATE}", "--channels=2",
                                     "--latency-msec=2"], env=env, stdout=subprocess.PIPE)
        sound = bytearray()
        arrivals = []  # (frames received so far, clock)

        def read():
            while chunk := recorder.stdout.read1(4096):
                sound.extend(chunk)
                arrivals.append((len(sound) // 4, time.monotonic()))

        threading.Thread(target=read, daemon=True).start()
        time.sleep(1.5)  # the monitor's stream under way
        command = (f"env PULSE_SERVER={shlex.quote(env['PULSE_SERVER'])} {variables} {shlex.quote(play)} --loops 20 "
                   f"{shlex.quote(module)} 2>{shlex.quote(os.path.join(scratch, 'play.err'))}; sleep 100")
        subprocess.run(tmux + ["new-session", "-d", "-x", "100", "-y", "30", "-s", "t", "sh", "-c", command], env=env, check=True)
        shown, last = [], None
        end = time.monotonic() + 12
        while time.monotonic() < end:
            text = subprocess.run(tmux + ["capture-pane", "-p", "-t", "t"], capture_output=True, text=True).stdout
            now = time.monotonic()
            found = re.search(r"order (\d+)/\d+\s+pattern \d+\s+row (\d+)/", text)
            if found and (int(found.group(1)), int(found.group(2))) != last:
                last = (int(found.group(1)), int(found.group(2)))
                shown.append((now, *last))
    finally:
        subprocess.run(tmux + ["kill-server"], capture_output=True)
        if recorder:
            recorder.terminate()
        time.sleep(0.3)
        server.terminate()
        server.wait()

    reference = os.path.join(scratch, "reference.wav")
    events = os.path.join(scratch, "events.tsv")
    subprocess.run([xmrender, "--quiet", "--loops", "20", "--events", events, module, reference], check=True)
    with wave.open(reference) as w:
        rendered = w.readframes(w.getnframes())
    rendered_first = (len(rendered) - len(rendered.lstrip(b"\0"))) // 4
    recorded_first = (len(sound) - len(bytes(sound).lstrip(b"\0"))) // 4
    rows = []
    for line in open(events).read().splitlines()[1:]:
        field = line.split("\t")
        if field[2] == "row":
            rows.append((int(field[0]), int(field[3]), int(field[4])))

    def heard(frame):
        for count, clock in arrivals:
            if count > frame:
                return clock - (count - 1 - frame) / RATE
        return None

    offsets, k = [], 0
    for clock, order, row in shown[1:]:  # the first was on screen before it was read
        while k < len(rows) and rows[k][1:] != (order, row):
            k += 1
        if k == len(rows):
            break
        at = heard(recorded_first + rows[k][0] - rendered_first)
        if at is not None:
            offsets.append((clock - at) * 1000)
        k += 1
    if not offsets:
        sys.exit("play_sync: no row seen both on the pane and in the sound")
    offsets.sort()
    n = len(offsets)
    print(f"{n} rows, shown less heard: median {statistics.median(offsets):.1f} ms, 5 % {offsets[n // 20]:.1f}, "
          f"95 % {offsets[n * 19 // 20]:.1f}, least {offsets[0]:.1f}, most {offsets[-1]:.1f}")


if __name__ == "__main__":
    main()
