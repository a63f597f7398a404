"""Many nodes of a BBS ending games at the same moment, while another
process keeps the disk busy: 16 nodes, each a copy of the program started as
a BBS starts it (DOOR.SYS naming the caller, standard I/O on a pty), play
whole games round after round; in each round every node presses the last
key of its game at the same moment (a barrier in this driver) and every
node saves its result at the same moment. Afterwards every result that
belongs in this month's top twenty is there, none twice, and every node
ended with exit code 0. One directory holds the program, its documents and
the Hall of Fame; each node has a drop-file directory of its own. A smaller
crowd may be given after the program (nodes and rounds): under an emulator
sixteen nodes would crowd the processor rather than the disk.
Usage: test_hof_crowd.py PROGRAM [NODES ROUNDS]"""
import os
import re
import select
import shutil
import subprocess
import sys
import time
import unittest

import bbs
from caller import Caller

PROGRAM = None

NODES = 16
ROUNDS = 10
SCORE = re.compile(r"Your final score is (-?\d+) points\.")

# The other process on the same file system: big writes, each synced.
DISK_WRITER = r"""
import os, sys
path = sys.argv[1]
block = os.urandom(1 << 22)
with open(path, "wb") as f:
    while True:
        for _ in range(64):
            f.write(block)
            f.flush()
            os.fsync(f.fileno())
        f.seek(0)
        f.truncate()
"""


def node_game(c, scores, node, save_times):
    """One node's game as a series of steps; yields where it waits: a text on
    the screen, or ("barrier", name). Its score goes to `scores`, the time
    from its last key to the Hall of Fame screen (the save) to `save_times`."""
    yield bbs.MENU
    c.type("1")
    yield bbs.BEGIN
    c.type(" ")
    for _ in range(10):
        yield bbs.MOVE
        c.type("n")
        yield bbs.YEAR_END
        c.type(" ")
    yield "final"
    yield ("barrier", "quit")
    c.type("q")
    yield bbs.TO_HALL
    scores[node] = int(SCORE.search(c.text()).group(1))
    yield ("barrier", "save")
    saving = time.monotonic()
    c.type(" ")
    yield bbs.LEAVE
    save_times.append(time.monotonic() - saving)
    c.type(" ")
    yield bbs.GOODBYE


class HallOfFameCrowd(unittest.TestCase):
    def setUp(self):
        self.dir, self.program = bbs.program_dir(PROGRAM, "tarv-crowd-")
        self.nodes = []
        for node in range(NODES):
            path = os.path.join(self.dir, "node%d" % node)
            os.mkdir(path)
            bbs.write(os.path.join(path, "DOOR.SYS"),
                      bbs.door_sys("COM1:", "NODE %02d" % node, 60))
            self.nodes.append(path)
        self.writer = subprocess.Popen(
            [sys.executable, "-c", DISK_WRITER, os.path.join(self.dir, "busy.dat")])
        self.callers = []
        self.save_times = []

    def tearDown(self):
        for c in self.callers:
            c.close()
        self.writer.kill()
        self.writer.wait()
        shutil.rmtree(self.dir, ignore_errors=True)

    def play_round(self):
        """Every node plays one game; returns the scores and exit codes."""
        self.callers = [Caller(self.program, args=["/S:" + path], env={"DVKBOARD": ""},
                               cwd=self.dir) for path in self.nodes]
        scores = {}
        steps = [node_game(c, scores, n, self.save_times) for n, c in enumerate(self.callers)]
        waiting = [next(s) for s in steps]
        end = time.monotonic() + 120
        while any(w is not None for w in waiting):
            self.assertLess(time.monotonic(), end, [c.text() for c in self.callers])
            # A barrier opens when every node that still plays waits at it.
            for barrier in {w for w in waiting if isinstance(w, tuple)}:
                if all(w == barrier or w is None for w in waiting):
                    for n in range(NODES):
                        if waiting[n] == barrier:
                            waiting[n] = next(steps[n], None)
            # The screens are looked at only when something came.
            active = [c.fd for n, c in enumerate(self.callers) if isinstance(waiting[n], str)]
            ready, _, _ = select.select(active, [], [], 0.1)
            for n, c in enumerate(self.callers):
                w = waiting[n]
                if not isinstance(w, str) or (c.fd not in ready and c.proc.poll() is None):
                    continue
                # Only what is there: lingering after each read, sixteen
                # nodes would wait one after the other.
                c.pump(0, linger=0)
                while isinstance(w, str) and w in c.text():
                    w = waiting[n] = next(steps[n], None)
                if isinstance(w, str) and c.proc.poll() is not None:
                    c.pump(0.05)
                    if w not in c.text():
                        waiting[n] = None  # it ended before it got there
        codes = [c.wait_exit() for c in self.callers]
        errors = [c.text() for c, code in zip(self.callers, codes) if code != 0]
        for c in self.callers:
            c.close()
        self.callers = []
        return scores, codes, errors

    def test_sixteen_nodes_saving_at_once_lose_nothing(self):
        results = []  # (amount, name) of every game
        started = time.monotonic()
        for _ in range(ROUNDS):
            scores, codes, errors = self.play_round()
            self.assertEqual(codes, [0] * NODES, errors)
            results += [(amount, "NODE %02d" % node) for node, amount in scores.items()]
        elapsed = time.monotonic() - started

        record = bbs.read(os.path.join(self.dir, "TARV.HOF"))
        self.assertEqual(len(record), bbs.HOF_SIZE)
        listed = [(amount, name.decode("latin-1"))
                  for name, amount, _ in bbs.hof_entries(record)]
        best = sorted((r for r in results if r[0] > 0), reverse=True)[:20]
        # The best twenty amounts, best first; among equal amounts any of
        # the games that scored them may hold the places.
        self.assertEqual([a for a, _ in listed], [a for a, _ in best])
        for entry in listed:
            self.assertLessEqual(listed.count(entry), results.count(entry), entry)
        cut = best[-1][0] if len(best) == 20 else 0
        for entry in best:
            if entry[0] > cut:
                self.assertIn(entry, listed)
        self.save_times.sort()
        print("\n%d nodes x %d rounds: %d games in %.1f s; from the last key to the Hall of "
              "Fame screen (the save) median %.0f ms, slowest %.0f ms" %
              (NODES, ROUNDS, len(results), elapsed,
               1000 * self.save_times[len(self.save_times) // 2], 1000 * self.save_times[-1]),
              file=sys.stderr)


if __name__ == "__main__":
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    if len(sys.argv) > 2 and sys.argv[1].isdigit() and sys.argv[2].isdigit():
        NODES, ROUNDS = int(sys.argv.pop(1)), int(sys.argv.pop(1))
    unittest.main(verbosity=2)
