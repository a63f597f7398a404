"""Wake-ups of the door while a caller thinks: the program is taken to the
move prompt and left there for a while (ten seconds unless told), once on a
BBS's pty line (standard I/O, DOOR.SYS naming COM1) and once on a socket
line (DOOR32.SYS naming the caller's socket, standard input and output on
/dev/null). Counted over the wait: the process's context switches from
/proc/PID/status (voluntary ones are its own wake-ups from a sleep; goal 0)
and the CPU it used. The watchdog's bell comes after a minute, so a door that
sleeps until a key, a hang-up or a deadline wakes not once.

Usage: wakeup_bench.py PROGRAM [seconds-of-waiting]"""
import os
import shutil
import socket
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "program"))
import bbs  # noqa: E402
from caller import Caller  # noqa: E402
from measure import cpu_seconds  # noqa: E402


def switches(pid):
    """(voluntary, involuntary) context switches of the process so far."""
    counts = {}
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            name, _, value = line.partition(":")
            if name in ("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches"):
                counts[name] = int(value)
    return counts["voluntary_ctxt_switches"], counts["nonvoluntary_ctxt_switches"]


def to_the_move_prompt(screen):
    bbs.to_move_prompt(screen)
    while screen.pump(0.25):  # until the board is drawn and the line quiet
        pass


def measure_wait(screen, seconds):
    pid = screen.proc.pid
    voluntary, involuntary = switches(pid)
    cpu = cpu_seconds(pid)
    start = time.monotonic()
    time.sleep(seconds)  # the caller thinks: nothing reaches the program
    elapsed = time.monotonic() - start
    voluntary_after, involuntary_after = switches(pid)
    return (voluntary_after - voluntary, involuntary_after - involuntary,
            cpu_seconds(pid) - cpu, elapsed)


def pty_line(program, directory, seconds):
    node = os.path.join(directory, "pty-node")
    os.mkdir(node)
    bbs.write(os.path.join(node, "DOOR.SYS"), bbs.door_sys("COM1:", "Bench Caller", 90))
    c = Caller(program, args=["/S:" + node], env={"DVKBOARD": ""}, cwd=directory)
    try:
        to_the_move_prompt(c)
        return measure_wait(c, seconds)
    finally:
        c.close()


def socket_line(program, directory, seconds):
    node = os.path.join(directory, "socket-node")
    os.mkdir(node)
    ours, theirs = socket.socketpair()
    bbs.write(os.path.join(node, "DOOR32.SYS"),
              bbs.door32_sys(2, theirs.fileno(), "Bench Caller", "", 90))
    proc, _ = bbs.run_socket_door(program, directory, theirs, ["/J:" + node])
    theirs.close()
    peer = bbs.Peer(ours.detach(), proc)
    try:
        to_the_move_prompt(peer)
        return measure_wait(peer, seconds)
    finally:
        peer.close()


def main():
    program = os.path.abspath(sys.argv[1])
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 10.0
    directory, copy = bbs.program_dir(program, "tarv-wakeups-")
    try:
        for name, run in (("pty line (standard I/O)", pty_line), ("socket line", socket_line)):
            voluntary, involuntary, cpu, elapsed = run(copy, directory, seconds)
            print(f"waiting at the move prompt on a {name}: {voluntary} wake-ups "
                  f"({involuntary} involuntary switches), {cpu * 1000:.3f} ms CPU "
                  f"over {elapsed:.1f} s; goal 0 wake-ups")
    finally:
        shutil.rmtree(directory, ignore_errors=True)


if __name__ == "__main__":
    main()
