"""Measurements both whole-program benchmarks take of a program running on a
pty (a tests/program/caller.py Caller)."""
import os
import select
import time


def cpu_seconds(pid):
    """CPU time the process has used: from the scheduler's own count in
    nanoseconds where the kernel keeps it (the clock ticks of /proc/PID/stat,
    10 ms each, are as coarse as the whole goal over ten seconds)."""
    try:
        with open(f"/proc/{pid}/schedstat") as f:
            return int(f.read().split()[0]) / 1e9
    except (OSError, ValueError, IndexError):
        pass
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    ticks = os.sysconf("SC_CLK_TCK")
    return (int(fields[11]) + int(fields[12])) / ticks


def idle_cpu(caller, seconds):
    """CPU used while the program waits for a key: (used, elapsed) seconds."""
    before = cpu_seconds(caller.proc.pid)
    t0 = time.monotonic()
    time.sleep(seconds)
    used = cpu_seconds(caller.proc.pid) - before
    return used, time.monotonic() - t0


def key_latencies(caller, presses):
    """Microseconds from a key outside the command set (answered with a bell)
    reaching the program to the first byte of its answer, sorted."""
    samples = []
    for _ in range(presses):
        caller.pump(0.0)
        start = time.perf_counter()
        os.write(caller.master, b"x")
        r, _, _ = select.select([caller.master], [], [], 2.0)
        if not r:
            raise SystemExit("no answer to a key within 2 s")
        samples.append((time.perf_counter() - start) * 1e6)
        os.read(caller.master, 65536)
        time.sleep(0.002)
    samples.sort()
    return samples
