"""Whole-program figures at the move prompt, on a pty:
- CPU the program uses while it waits for a key (goal: under 1 ms a second);
- time from a key reaching the program to the first byte of its answer,
  next to the machine's limit measured in the same run, key by key (a
  program that answers each byte with one byte on the same kind of pty,
  bench/pty_limit.c); goal: median within 1.3 times the limit's.
Usage: prompt_bench.py PROGRAM [seconds-of-waiting] [key-presses]"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "program"))
from caller import Caller  # noqa: E402
from measure import idle_cpu, key_latencies, key_report, limit_program, start_limit  # noqa: E402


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
        limit = start_limit(limit_program(program))
        try:
            used, elapsed = idle_cpu(c, wait_seconds)
            print(f"idle CPU at the move prompt: {used * 1000 / elapsed:.3f} ms per second "
                  f"({used * 1000:.1f} ms over {elapsed:.1f} s)")
            keys = key_latencies(c, limit, presses)
        finally:
            limit.close()
        print(key_report(keys))
    finally:
        c.close()


if __name__ == "__main__":
    main()
