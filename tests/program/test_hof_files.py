"""The Hall of Fame's files as a BBS's sysop sets them up, with the built
program played to the end of a game: a door directory the program may not
write in (the failure is reported at once, naming the file and the reason,
and a result that does not enter the list is not stopped by it at all).
Each run has a directory of its own for the program, its documents, the
drop file and the Hall of Fame."""
import os
import shutil
import sys
import time
import unittest

import bbs
from caller import Caller

PROGRAM = None

# A user without rights in the door directory: as root (where permissions do
# not hold) the program runs as "nobody", otherwise as ourselves.
NOBODY = 65534


class HallOfFameFiles(unittest.TestCase):
    def setUp(self):
        self.dir, self.program = bbs.program_dir(PROGRAM, "tarv-hoffiles-")
        self.node = os.path.join(self.dir, "node1")
        os.mkdir(self.node)
        bbs.write(os.path.join(self.node, "DOOR.SYS"), bbs.door_sys("COM1:", "JOHN SMITH", 45))
        self.caller = None

    def tearDown(self):
        if self.caller:
            self.caller.close()
        os.chmod(self.dir, 0o755)
        shutil.rmtree(self.dir, ignore_errors=True)

    def start(self, args, user=None):
        self.caller = Caller(self.program, args=args, env={"DVKBOARD": ""}, cwd=self.dir,
                             user=user)
        return self.caller

    def test_a_door_directory_without_write_access(self):
        hof = os.path.join(self.dir, "TARV.HOF")
        user = NOBODY if os.geteuid() == 0 else None
        for amount, enters in ((1, True), (10 ** 9, False)):
            with self.subTest(enters=enters):
                os.chmod(self.dir, 0o755)
                record = bbs.hof_record([("SOMEONE", amount, bbs.today())] * 20)
                bbs.write(hof, record)
                os.chmod(self.dir, 0o555)  # TARV.HOF there, no lock file, no writing
                c = self.start(["/S:" + self.node], user=user)
                bbs.play_to_hall(c)
                pressed = time.monotonic()
                c.type(" ")
                if enters:
                    self.assertEqual(c.wait_exit(), 5)
                    # At once: no waiting for a lock that no wait can give.
                    self.assertLess(time.monotonic() - pressed, 2.0)
                    lock = os.path.join(self.dir, "TARV.HOF.LCK")
                    self.assertIn(("Runtime I/O error 5 on %s (Permission denied)" % lock).encode(),
                                  bytes(c.raw))
                else:
                    c.wait_for(bbs.LEAVE)
                    c.type(" ")
                    self.assertEqual(c.wait_exit(), 0)
                self.assertEqual(bbs.read(hof), record)
                c.close()


if __name__ == "__main__":
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
