"""Whole-program start-up figures on a pty: the time from the exec of the
program to the first byte it writes on its pty, next to the machine's limit
taken in turns with it in the same run (bench/pty_limit.c: a program that
sets its pty raw and writes one byte); goal: median within 1.5 times the
limit's. Below each, the CPU time used until that byte, which the machine's
other work does not stretch. bench/pty_start.c takes the times. Measured
twice: as a BBS starts the door (a cooked pty on standard I/O and a
DOOR.SYS naming COM1, in a door directory of its own, as line_bench.py
does) and as a local game.
Usage: startup_bench.py PROGRAM [starts]"""
import sys

from line_bench import Door  # noqa: E402
from measure import against_limit, limit_program, start_up_times  # noqa: E402


def main():
    program = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 50
    limit = limit_program(program)
    door = Door(program)
    try:
        starts = {
            "start-up as a BBS starts the door (exec to first byte)": ["/S:" + door.node],
            "start-up of a local game (exec to first byte)": [],
        }
        for what, args in starts.items():
            times = start_up_times([door.program, *args], limit, runs, env=door.env, cwd=door.dir)
            print(against_limit(what, *times["time"], "us", 1.5))
            print(against_limit("  CPU used until then", *times["cpu"], "us", 1.5))
    finally:
        door.remove()


if __name__ == "__main__":
    main()
