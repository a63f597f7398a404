"""Measurements the whole-program benchmarks take of a program running on a
pty (a tests/program/caller.py Caller), and of the machine's limit beside
it: bench/pty_limit.c, the least a program can do on such a pty, measured
in the same run, in turns with the program."""
import contextlib
import math
import os
import select
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "program"))
from caller import Caller  # noqa: E402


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


WARM_UP_KEYS = 10


def limit_program(program):
    """The machine's limit (bench/pty_limit.c), built by the benchmark build
    beside the program's: build/X/bench/pty_limit for build/X/bin/tarvoline."""
    path = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(program)),
                                         "..", "bench", "pty_limit"))
    if not os.access(path, os.X_OK):
        raise SystemExit(f"{path} is missing: build with -DTARV_BENCH=ON (scripts/bench does)")
    return path


def start_limit(limit):
    """The limit on a pty made as the program's, once it has said its first
    byte (its terminal is raw from then on)."""
    c = Caller(limit)
    first_byte(c)
    return c


def first_byte(caller, timeout=5.0):
    r, _, _ = select.select([caller.master], [], [], timeout)
    if not r:
        raise SystemExit(f"no byte from the program within {timeout} s")
    return os.read(caller.master, 65536)


def answer_time(caller, key):
    """Microseconds from `key` written to the first byte of the answer."""
    caller.pump(0.0)
    start = time.perf_counter()
    os.write(caller.master, key)
    r, _, _ = select.select([caller.master], [], [], 2.0)
    if not r:
        raise SystemExit("no answer to a key within 2 s")
    took = (time.perf_counter() - start) * 1e6
    os.read(caller.master, 65536)
    return took


def key_latencies(caller, limit, presses):
    """Microseconds from a key reaching the program to the first byte of its
    answer (a key outside the command set, answered with a bell), and the
    same for the limit (a byte answered with one byte): (program, limit),
    sorted. The two are taken in turns, key by key, the first of each pair
    alternating, so that whatever else the machine does weighs on both
    alike, and on the same CPU. Also the CPU time each used per key, in
    microseconds, which that other work does not stretch. The limit is best
    started with the program, so that both have waited alike: the scheduler
    favours a process by how it slept. The first keys, which wake both from
    their wait, are not counted."""
    with same_cpu(caller.proc.pid, limit.proc.pid):
        for _ in range(WARM_UP_KEYS):
            for c in (caller, limit):
                answer_time(c, b"x")
        program, least = [], []
        before = [cpu_seconds(c.proc.pid) for c in (caller, limit)]
        for i in range(presses):
            pair = [(caller, program), (limit, least)]
            for c, samples in pair if i % 2 == 0 else reversed(pair):
                samples.append(answer_time(c, b"x"))
            time.sleep(0.002)
        cpu = [(cpu_seconds(c.proc.pid) - b) * 1e6 / presses
               for c, b in zip((caller, limit), before)]
    return {"time": (sorted(program), sorted(least)), "cpu": tuple(cpu)}


@contextlib.contextmanager
def same_cpu(*pids):
    """Runs the processes `pids` on one CPU, and the benchmark itself on the
    others when there are others, while the block runs: both sides of a
    comparison then wait for the same CPU, whatever else the machine runs
    (unpinned, a key's time went from 0.5 to 4.7 times the limit's between
    two runs on a loaded machine; pinned, 1.13 to 1.18)."""
    mine = os.sched_getaffinity(0)
    cpus = sorted(mine)
    for pid in pids:
        os.sched_setaffinity(pid, {cpus[-1]})
    if len(cpus) > 1:
        os.sched_setaffinity(0, set(cpus[:-1]))
    try:
        yield
    finally:
        os.sched_setaffinity(0, mine)


def key_report(keys):
    """The lines key_latencies' figures print as."""
    return (against_limit("key to first answer byte", *keys["time"], "us", 1.3) +
            "\n  CPU used per key: {:.0f} us; limit {:.0f} us".format(*keys["cpu"]))


def percentile(samples, p):
    """The p-th percentile of sorted samples (the nearest rank)."""
    return samples[min(len(samples) - 1, max(0, math.ceil(len(samples) * p / 100) - 1))]


def against_limit(what, program, limit, unit, goal):
    """One line of figures: the program's median and 99th percentile, the
    limit's, and the ratio of the medians against its goal."""
    ratio = statistics.median(program) / statistics.median(limit)
    return (f"{what}: median {statistics.median(program):.0f} {unit}, "
            f"99th percentile {percentile(program, 99):.0f} {unit}; limit median "
            f"{statistics.median(limit):.0f} {unit}, 99th percentile {percentile(limit, 99):.0f} "
            f"{unit}; ratio of medians {ratio:.2f} (goal at most {goal}) over {len(program)} "
            f"each, taken in turns")


def start_up_times(command, limit, runs, env=None, cwd=None):
    """Microseconds from exec to the first byte on a pty of its own, for the
    program (`command`, its arguments included) and for the limit, taken in
    turns, each process killed once it has spoken: {"time": (program,
    limit), "cpu": (program, limit)}, the CPU time each used until then, all
    sorted. The meter (bench/pty_start.c, built beside the limit) takes the
    times. The processes go where the scheduler puts them, as a BBS's do: a
    start-up held to one busy CPU waits for it as no door does."""
    meter = os.path.join(os.path.dirname(limit), "pty_start")
    full_env = dict(os.environ)
    full_env.update({"TERM": "xterm", "LANG": "C.UTF-8"}, **(env or {}))
    times = {"time": ([], []), "cpu": ([], [])}
    for i in range(runs):
        pair = [(command, 0), ([limit], 1)]
        for started, which in pair if i % 2 == 0 else reversed(pair):
            done = subprocess.run([meter, *started], env=full_env, cwd=cwd,
                                  capture_output=True, text=True, timeout=30)
            if done.returncode != 0:
                raise SystemExit(done.stderr.strip() or f"{meter} failed")
            elapsed, used = (float(v) for v in done.stdout.split())
            times["time"][which].append(elapsed)
            times["cpu"][which].append(used)
        time.sleep(0.01)
    return {kind: tuple(sorted(s) for s in both) for kind, both in times.items()}
