"""Whole-program figures over the caller's line, with the program run the way
a Linux BBS runs a native door on standard I/O: a pseudo-terminal left in
cooked mode is its standard input, standard output and controlling
terminal, and a 52-line DOOR.SYS naming COM1 sits in a node directory of its
own (/S:dir). The program and its documents are copied to a door directory
of their own, where its Hall of Fame files would go.

- writes per full Big Board (goal: at most 2): the program is run under
  strace, R is pressed at the move prompt N times, and the write, writev,
  sendto, sendmsg and pwrite64 calls that reach the pty are counted between
  the read that takes the R and the read that takes the next key (pressed
  once the prompt is back and the line quiet). The pty is matched by its path
  (strace -y), not by descriptor number: the line may be written through a
  descriptor of the program's own rather than through descriptor 1;
- time from a key reaching the program to the first byte of its answer,
  without strace: a key outside the command set, answered with a bell; next
  to the machine's limit taken in turns with it (measure.key_latencies);
  goal: median within 1.3 times the limit's;
- CPU the program uses while it waits at the move prompt (goal: under 1 ms
  a second), without strace.

The figures say which line served the caller: the caller's line (standard
I/O, no local screen) or, when door setup found no line, the local console
on the same pty (the full-screen local video, which the figures then
measure instead).

Usage: line_bench.py PROGRAM [seconds-of-waiting] [key-presses] [board-draws]"""
import os
import re
import shutil
import signal
import statistics
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "program"))
from caller import Caller  # noqa: E402
from measure import idle_cpu, key_latencies, key_report, limit_program, start_limit  # noqa: E402

PROMPT = "Enter move >"
ALTERNATE_SCREEN = b"\x1b[?1049h"  # the local video's full screen
WRITE_CALLS = ("write", "writev", "sendto", "sendmsg", "pwrite64")
# One strace line with -y: name(fd<path>, args...) = result
CALL = re.compile(r"^(\w+)\((\d+)<([^>]*)>, (.*)\) += (-?\d+)")


def door_sys(path):
    """DOOR.SYS as today's BBSes write it (52 lines, CR LF): COM1: on line 1,
    the caller's name on line 10, the minutes left on line 19, the screen
    length on line 21."""
    lines = ["0"] * 52
    lines[0] = "COM1:"
    lines[9] = "Bench Caller"
    lines[18] = "90"
    lines[20] = "25"
    with open(path, "w", newline="") as f:
        f.write("".join(line + "\r\n" for line in lines))


def pump_until_quiet(c, quiet=0.25, timeout=10.0):
    """Reads the program's output until it has been silent for `quiet` s."""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if not c.pump(quiet):
            return
    raise SystemExit("the program never stopped drawing")


class Door:
    """The program in a door directory of its own, started as a BBS starts it."""

    def __init__(self, program):
        self.original = program
        self.dir = tempfile.mkdtemp(prefix="tarv-linebench-")
        source = os.path.dirname(os.path.abspath(program))
        for name in ("TARVOL.INS", "TARVOL.PRO"):
            shutil.copy(os.path.join(source, name), self.dir)
        self.program = os.path.join(self.dir, "tarvoline")
        shutil.copy(program, self.program)
        self.node = os.path.join(self.dir, "node1")
        os.mkdir(self.node)
        door_sys(os.path.join(self.node, "DOOR.SYS"))
        self.env = {"DVKLOG": self.dir, "DVKBOARD": "Bench BBS"}

    def start(self, wrapper=()):
        command = [*wrapper, self.program, "/S:" + self.node]
        c = Caller(command[0], args=command[1:], env=self.env, cwd=self.dir)
        # The display-mode menu (ANSI colour) and the title.
        c.wait_for("please pick a display mode:")
        c.type("1")
        c.wait_for("Tarvoline version 1.07.")
        c.type(" ")
        c.wait_for(PROMPT)
        pump_until_quiet(c)
        return c

    def remove(self):
        shutil.rmtree(self.dir, ignore_errors=True)


def line_kind(c):
    if ALTERNATE_SCREEN in bytes(c.raw):
        return "local console (door setup found no caller's line)"
    return "caller's line (standard I/O)"


def tracee_pid(strace_pid, timeout=5.0):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        for task in os.listdir(f"/proc/{strace_pid}/task"):
            with open(f"/proc/{strace_pid}/task/{task}/children") as f:
                children = f.read().split()
            if children:
                return int(children[0])
        time.sleep(0.01)
    raise SystemExit("strace started no program")


def count_board_writes(door, draws):
    """Per Big Board drawn with R: (write calls, bytes) to the pty."""
    if shutil.which("strace") is None:
        raise SystemExit("strace is missing (apt-get install strace)")
    log = os.path.join(door.dir, "strace.log")
    c = door.start(["strace", "-qq", "-y", "-s", "4", "-o", log,
                    "-e", "trace=read," + ",".join(WRITE_CALLS)])
    pty_path = os.ttyname(c.slave)
    kind = line_kind(c)
    try:
        for _ in range(draws):
            c.type("r")
            # The board is drawn once its output has begun and stopped, with
            # the prompt on the screen. (The local video sends only changed
            # cells: a board drawn again the same may send almost nothing.)
            c.pump(2.0)
            pump_until_quiet(c)
            if PROMPT not in c.text():
                raise SystemExit(f"the Big Board did not end at the prompt:\n{c.text()}")
            c.type("x")  # the marker: the next key the program reads
            pump_until_quiet(c)
        # An orderly end, so that strace writes its whole log.
        os.kill(tracee_pid(c.proc.pid), signal.SIGTERM)
        c.proc.wait(timeout=10)
        restored = c.settings_now() == c.settings_before
    finally:
        c.close()

    draws_seen = []
    counting = None
    with open(log) as f:
        for line in f:
            m = CALL.match(line)
            if not m or m.group(3) != pty_path:
                continue
            name, args, result = m.group(1), m.group(4), int(m.group(5))
            if name == "read" and result == 1:
                if args.startswith('"r"'):
                    counting = [0, 0]
                elif args.startswith('"x"') and counting is not None:
                    draws_seen.append(tuple(counting))
                    counting = None
            elif name in WRITE_CALLS and counting is not None:
                counting[0] += 1
                counting[1] += max(result, 0)
    if len(draws_seen) != draws:
        raise SystemExit(f"found {len(draws_seen)} of {draws} board draws in the strace log")
    return draws_seen, kind, restored


def idle_and_keys(door, wait_seconds, presses):
    c = door.start()
    kind = line_kind(c)
    limit = start_limit(limit_program(door.original))
    try:
        used, elapsed = idle_cpu(c, wait_seconds)
        samples = key_latencies(c, limit, presses)
    finally:
        limit.close()
        c.close()
    return used, elapsed, samples, kind


def main():
    program = sys.argv[1]
    wait_seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 10.0
    presses = int(sys.argv[3]) if len(sys.argv) > 3 else 300
    draws = int(sys.argv[4]) if len(sys.argv) > 4 else 5
    door = Door(program)
    try:
        board, kind, restored = count_board_writes(door, draws)
        writes = [w for w, _ in board]
        print(f"door on a cooked pty with DOOR.SYS (COM1:), served by the {kind}")
        print(f"writes per full Big Board: max {max(writes)}, median {statistics.median(writes):g} "
              f"over {draws} draws ({statistics.median([b for _, b in board]):g} bytes each); "
              f"goal at most 2")
        print(f"pty settings as the BBS left them after the end: {'yes' if restored else 'NO'}")

        used, elapsed, samples, _ = idle_and_keys(door, wait_seconds, presses)
        print(f"idle CPU at the move prompt: {used * 1000 / elapsed:.3f} ms per second "
              f"({used * 1000:.3f} ms over {elapsed:.1f} s); goal under 1")
        print(key_report(samples))
    finally:
        door.remove()


if __name__ == "__main__":
    main()
