"""escapement-play as a person runs it: on a terminal (tmux), through SDL's
disk audio driver, whose file holds every frame the device was handed.

Environment: BUILD (the build tree, with escapement-play and xmrender), OUT
(a scratch folder). Prints one line per case and 'N passed, N failed'.
"""
import os
import re
import shlex
import signal
import subprocess
import sys
import time
import wave

BUILD = os.environ["BUILD"]
OUT = os.path.abspath(os.environ.get("OUT", "play-test"))
HERE = os.path.dirname(os.path.abspath(__file__))
PLAY = os.path.join(BUILD, "escapement-play")
XMRENDER = os.path.join(BUILD, "xmrender")
BUFFER = 2048  # the device buffer the player asks for, in frames
BLOCK = 884
SOCKET = f"escapement-play-test-{os.getpid()}"
FLAGS = "#{alternate_on} #{cursor_flag} #{keypad_flag} #{keypad_cursor_flag} #{mouse_any_flag} #{insert_flag} #{origin_flag} #{wrap_flag}"


def tmux(*args, check=True):
    return subprocess.run(["tmux", "-L", SOCKET, "-f", "/dev/null", *args], check=check, capture_output=True, text=True).stdout


def render(name, *options):
    """xmrender's frames of a module, as bytes of 16-bit stereo."""
    path = os.path.join(OUT, "render.wav")
    subprocess.run([XMRENDER, "--quiet", *options, os.path.join(OUT, name), path], check=True)
    with wave.open(path) as w:
        return w.readframes(w.getnframes())


def positions(name, *options):
    path = os.path.join(OUT, "positions.txt")
    subprocess.run([XMRENDER, "--quiet", "--positions", path, *options, os.path.join(OUT, name), os.path.join(OUT, "p.wav")], check=True)
    rows = {}
    for line in open(path):
        block, order, row = (int(x) for x in line.split()[:3])
        rows[block] = (order, row)
    return rows


class Run:
    """The player in a tmux pane of 100 x 30, started when the test says."""

    def __init__(self, tag, arguments, env=None, sound=None):
        self.dir = os.path.join(OUT, tag)
        os.makedirs(self.dir, exist_ok=True)
        for f in ("go", "status", "before", "after", "pid", "err"):
            if os.path.exists(os.path.join(self.dir, f)):
                os.remove(os.path.join(self.dir, f))
        self.sound = sound or os.path.join(self.dir, "sound.raw")
        variables = {"SDL_AUDIODRIVER": "disk", "SDL_DISKAUDIOFILE": self.sound, **(env or {})}
        d = shlex.quote(self.dir)
        arguments = [os.path.join(OUT, a) if a.endswith(".mod") else a for a in arguments]
        player = " ".join(shlex.quote(a) for a in [PLAY, *arguments])
        setting = " ".join(f"{k}={shlex.quote(v)}" for k, v in variables.items())
        # The shell around it lets a Ctrl-C reach the player alone.
        script = (f"cd {d}; trap '' INT; stty -g > before.new; mv before.new before; while [ ! -f go ]; do sleep 0.02; done; "
                  f"env {setting} sh -c 'echo $$ > pid.new; mv pid.new pid; exec \"$@\"' sh {player} 2> err; echo $? > status.new; "
                  f"stty -g > after; mv status.new status; exec sleep 600")
        tmux("kill-server", check=False)
        tmux("new-session", "-d", "-x", "100", "-y", "30", "-s", "t", "sh", "-c", script)
        tmux("set-option", "-g", "status", "off")
        self.wait_for("before")
        self.flags_before = tmux("display-message", "-p", "-t", "t", FLAGS)
        self.started = time.monotonic()
        open(os.path.join(self.dir, "go"), "w").close()
        self.wait_for("pid")
        self.pid = int(open(os.path.join(self.dir, "pid")).read())

    def wait_for(self, name, seconds=30):
        end = time.monotonic() + seconds
        while not os.path.exists(os.path.join(self.dir, name)):
            if time.monotonic() > end:
                raise AssertionError(f"no {name} after {seconds} s; the pane:\n{self.screen()}")
            time.sleep(0.02)

    def screen(self, escapes=False):
        return tmux("capture-pane", "-p", *(["-e"] if escapes else []), "-t", "t", check=False)

    def wait_screen(self, pattern, seconds=10):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            text = self.screen()
            if re.search(pattern, text):
                return text
            time.sleep(0.02)
        raise AssertionError(f"the screen never showed {pattern!r}:\n{self.screen()}")

    def keys(self, *keys):
        tmux("send-keys", "-t", "t", *keys)

    def finish(self, seconds=30):
        """Waits for the player to end; its status, and the terminal's state checked."""
        self.wait_for("status", seconds)
        status = int(open(os.path.join(self.dir, "status")).read())
        flags_after = tmux("display-message", "-p", "-t", "t", FLAGS)
        before = open(os.path.join(self.dir, "before")).read()
        after = open(os.path.join(self.dir, "after")).read()
        assert before == after, f"the terminal's modes changed: {before.strip()} then {after.strip()}"
        assert self.flags_before == flags_after, f"the terminal's state changed: {self.flags_before.strip()} then {flags_after.strip()}"
        tmux("kill-server", check=False)
        return status

    def recording(self):
        return sound_of(open(self.sound, "rb").read())


def sound_of(data):
    """Frames from the first that is not silent: SDL's thread may write a
    buffer of silence while the device opens, and a song may start with a
    few silent frames (the recording and the render are both cut so)."""
    zeros = len(data) - len(data.lstrip(b"\0"))
    return data[zeros // 4 * 4:]


def frames(data):
    return len(data) // 4


def first_difference(a, b):
    n = min(len(a), len(b))
    for i in range(0, n, 4):
        if a[i:i + 4] != b[i:i + 4]:
            return i // 4
    return n // 4


def case_songs_follow_without_a_gap():
    run = Run("gapless", ["a.mod", "b.mod", "a.mod"])
    run.wait_screen(r"tiny [ab]")
    assert run.finish() == 0
    expected = sound_of(render("a.mod") + render("b.mod") + render("a.mod"))
    got = run.recording()
    assert got[:len(expected)] == expected, f"differs from frame {first_difference(got, expected)} of {frames(expected)}"
    assert not any(got[len(expected):]), "silence after the last song"


def case_without_a_terminal():
    sound = os.path.join(OUT, "pipe.raw")
    env = {**os.environ, "SDL_AUDIODRIVER": "disk", "SDL_DISKAUDIOFILE": sound}
    done = subprocess.run([PLAY, "b.mod", "missing.mod", "a.mod"], cwd=OUT, env=env, capture_output=True, stdin=subprocess.DEVNULL)
    assert done.returncode == 0, done.returncode
    lines = done.stdout.decode().splitlines()
    assert len(lines) == 2 and lines[0].startswith("1/3 b.mod: tiny b") and lines[1].startswith("3/3 a.mod: tiny a"), lines
    assert b"\x1b" not in done.stdout, "control codes without a terminal"
    assert b"missing.mod: cannot open" in done.stderr, done.stderr
    expected = render("b.mod") + render("a.mod")
    expected = sound_of(expected)
    assert sound_of(open(sound, "rb").read())[:len(expected)] == expected
    # The second song of an order list, as xmrender plays it.
    second = subprocess.run([PLAY, "--subsong", "2", "c.mod"], cwd=OUT, env=env, capture_output=True, stdin=subprocess.DEVNULL)
    assert second.returncode == 0 and "subsong 2/2" in second.stdout.decode(), (second.returncode, second.stdout)
    expected = sound_of(render("c.mod", "--subsong", "2"))
    assert len(expected) < len(sound_of(render("c.mod"))) and sound_of(open(sound, "rb").read())[:len(expected)] == expected
    # A wrong command line: one line (and where to read more), status 2, nothing played.
    for arguments in (["--volume", "300", "a.mod"], ["--bogus", "a.mod"], ["--mute", "1", "--solo", "2", "a.mod"], []):
        wrong = subprocess.run([PLAY, *arguments], cwd=OUT, env=env, capture_output=True, stdin=subprocess.DEVNULL)
        assert wrong.returncode == 2 and wrong.stdout == b"" and wrong.stderr.count(b"\n") == 1, (arguments, wrong)
    none = subprocess.run([PLAY, "missing.mod"], cwd=OUT, env=env, capture_output=True, stdin=subprocess.DEVNULL)
    assert none.returncode == 1 and none.stdout == b"", (none.returncode, none.stdout)


def case_a_muted_channel_is_silent():
    run = Run("mute", ["--loops", "3", "b.mod"])
    run.wait_screen(r"row 0[4-9]")
    run.keys("2")
    assert run.finish() == 0
    got = run.recording()
    plain = sound_of(render("b.mod", "--loops", "3"))
    muted = sound_of(render("b.mod", "--loops", "3", "--mute", "2"))
    assert len(plain) == len(muted), "the first frames of both are alike"
    at = first_difference(got, plain)
    assert 0 < at < frames(plain) - BLOCK * 20, f"the key changed nothing ({at})"
    # A block later, once the channel's volume has ramped down, it is the render without it.
    settled = at + 2 * BLOCK
    assert got[settled * 4:len(muted)] == muted[settled * 4:], "channel 2 is heard after it was muted"


def case_right_skips_to_the_next_order():
    run = Run("order", ["d.mod"])  # order 0 lasts four seconds
    run.wait_screen(r"order 00/01 .* row 0[2-9]")
    run.keys("Right")
    run.wait_screen(r"order 01/01")
    assert run.finish() == 0
    got = run.recording()
    plain = sound_of(render("d.mod"))
    skipped = render("d.mod", "--start", "1")
    at = first_difference(got, plain)
    assert at < 64 * 3 * 882, "the skip came after order 1 started by itself"
    assert got[at * 4:at * 4 + len(skipped)] == skipped, "after the key, order 1 plays afresh"
    assert frames(got[at * 4:].rstrip(b"\0")) <= frames(skipped) + 1


def case_the_pane_shows_the_row_heard():
    run = Run("rows", ["--loops", "20", "b.mod"])
    run.wait_screen(r"order 01/01")
    time.sleep(0.5)
    run.keys("Space")
    text = run.wait_screen(r"\[paused\]")
    time.sleep(0.3)
    text = run.screen()
    escaped = run.screen(escapes=True)
    run.keys("q")
    assert run.finish() == 0
    shown = re.search(r"order (\d+)/\d+\s+pattern (\d+)\s+row (\d+)/", text)
    assert shown, text
    order, row = int(shown.group(1)), int(shown.group(3))
    # The device was handed frames up to the pause; what is heard lags by
    # one or two of its buffers (three, when one more was asked for while
    # the pause was on its way).
    written = frames(run.recording().rstrip(b"\0"))
    rows = positions("b.mod", "--loops", "20")
    window = {rows[b] for b in range((written - 3 * BUFFER) // BLOCK - 2, written // BLOCK + 2) if b in rows}
    assert (order, row) in window, f"shows {order}:{row}, heard around frame {written}: {sorted(window)}"
    # The row highlighted in the pattern is that row.
    lit = [line for line in escaped.splitlines() if "7m" in line.split(" ")[0] or line.startswith("\x1b[1m\x1b[7m")]
    highlighted = [re.sub(r"\x1b\[[0-9;]*m", "", line) for line in escaped.splitlines() if re.match(r"^\x1b\[[0-9;]*7[0-9;]*m\d", line)]
    assert highlighted and highlighted[0].startswith(f"{row:02d} "), (highlighted, lit)


def case_the_screen_follows_a_resize():
    run = Run("resize", ["--loops", "50", "b.mod"])
    run.wait_screen(r"tiny b")
    for columns, lines in ((30, 6), (160, 50), (100, 30)):
        tmux("resize-window", "-t", "t", "-x", str(columns), "-y", str(lines))
        # Every line but the first five and the keys' is a row, as many as fit.
        end = time.monotonic() + 10
        while True:
            shown = run.screen().splitlines()
            rows = [line for line in shown if re.match(r"^\d\d  ", line)]
            if shown and shown[0].startswith("tiny b") and len(rows) == max(0, lines - 6) and "space pause" in shown[-1]:
                break
            assert time.monotonic() < end, (columns, lines, len(rows), "\n".join(shown))
            time.sleep(0.05)
    run.keys("q")
    assert run.finish() == 0


def case_each_way_of_leaving_gives_the_terminal_back():
    fifo = os.path.join(OUT, "device.fifo")
    ways = [
        ("q", lambda run: run.keys("q"), 0),
        ("escape", lambda run: run.keys("Escape"), 0),
        ("ctrl-c", lambda run: run.keys("C-c"), 130),
        ("sigterm", lambda run: os.kill(run.pid, signal.SIGTERM), 143),
        ("crash", lambda run: os.kill(run.pid, signal.SIGSEGV), 139),
        ("device", None, 1),
    ]
    for name, leave, status in ways:
        sound = None
        reader = None
        if name == "device":
            if os.path.exists(fifo):
                os.remove(fifo)
            os.mkfifo(fifo)
            # The device's file stops taking frames after a second.
            reader = subprocess.Popen(["sh", "-c", f"head -c 176400 {shlex.quote(fifo)} > /dev/null"])
            sound = fifo
        run = Run("leave-" + name, ["--loops", "50", "b.mod"], sound=sound)
        run.wait_screen(r"tiny b")
        if leave:
            time.sleep(0.3)
            leave(run)
        got = run.finish()
        if reader:
            reader.wait()
        assert got == status, f"{name}: status {got}, not {status}"


CASES = [case_songs_follow_without_a_gap, case_without_a_terminal, case_a_muted_channel_is_silent,
         case_right_skips_to_the_next_order, case_the_pane_shows_the_row_heard, case_the_screen_follows_a_resize,
         case_each_way_of_leaving_gives_the_terminal_back]


def main():
    os.makedirs(OUT, exist_ok=True)
    subprocess.run([sys.executable, os.path.join(HERE, "tiny_mods.py"), OUT], check=True)
    os.chdir(OUT)
    passed = failed = 0
    for case in CASES:
        if len(sys.argv) > 1 and not any(a in case.__name__ for a in sys.argv[1:]):
            continue
        try:
            case()
            print(f"ok   {case.__name__}")
            passed += 1
        except Exception as error:  # a case's failure, with what it saw
            print(f"FAIL {case.__name__}: {error}")
            failed += 1
        finally:
            tmux("kill-server", check=False)
    print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
