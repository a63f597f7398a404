"""Whole-program figures at the move prompt, on a pty:
- CPU the program uses while it waits for a key (goal: under 1 ms a second);
- time from a key reaching the program to the first byte of its answer
  (goal: median under 1 ms).
Usage: prompt_bench.py PROGRAM [seconds-of-waiting] [key-presses]"""
import os
import select
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "program"))
from caller import Caller  # noqa: E402


def cpu_seconds(pid):
    """CPU time of the process: nanoseconds from schedstat where the kernel
    has it (clock ticks of 10 ms are as coarse as the goal itself)."""
    try:
        with open(f"/proc/{pid}/schedstat") as f:
            return int(f.read().split()[0]) / 1e9
    except (OSError, ValueError, IndexError):
        pass
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    ticks = os.sysconf("SC_CLK_TCK")
    return (int(fields[11]) + int(fields[12])) / ticks


def main():
    program = sys.argv[1]
    wait_seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 10.0
    presses = int(sys.argv[3]) if len(sys.argv) > 3 else 300
    c = Caller(program)
    try:
        # Past the display-mode menu (direct video in colour) and the title.
        c.wait_for("please pick a display mode:")
        c.type("c")
        c.wait_for("Tarvoline version 1.07.")
        c.type(" ")
        c.wait_for("Enter move >")
        c.pump(0.2)
        before = cpu_seconds(c.proc.pid)
        t0 = time.monotonic()
        time.sleep(wait_seconds)
        used = cpu_seconds(c.proc.pid) - before
        elapsed = time.monotonic() - t0
        print(f"idle CPU at the move prompt: {used * 1000 / elapsed:.3f} ms per second "
              f"({used * 1000:.1f} ms over {elapsed:.1f} s)")

        # A key outside the command set is answered with a bell.
        samples = []
        for _ in range(presses):
            c.pump(0.0)
            start = time.perf_counter()
            os.write(c.master, b"x")
            r, _, _ = select.select([c.master], [], [], 2.0)
            if not r:
                raise SystemExit("no answer to a key within 2 s")
            samples.append((time.perf_counter() - start) * 1e6)
            os.read(c.master, 65536)
            time.sleep(0.002)
        samples.sort()
        print(f"key to first answer byte: median {statistics.median(samples):.0f} us, "
              f"90th percentile {samples[int(len(samples) * 0.9)]:.0f} us over {presses} keys")
    finally:
        c.close()


if __name__ == "__main__":
    main()
