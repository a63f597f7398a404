"""The Hall of Fame's files as a BBS's sysop sets them up, with the built
program played to the end of a game: a door directory the program may not
write in (the failure is reported at once, naming the file and the reason,
and a result that does not enter the list is not stopped by it at all); the
bulletin and the record as links into other directories (the files they
lead to are rewritten, the links kept); a device as the bulletin (written
to, never replaced); a damaged record (kept beside the new one, with a word
in the error log) and the leftovers of a save that was killed (removed);
the score files beside the bulletin (the ANSI one drawn by a terminal
emulator reads as the text one, the JSON one says what the record says),
or only the text one when the sysop says so.
Each run has a directory of its own for the program, its documents, the
drop file and the Hall of Fame."""
import json
import os
import shutil
import stat
import sys
import time
import unittest

import pyte

import bbs
from caller import Caller

PROGRAM = None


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

    def start(self, args, user=None, env=None):
        full_env = {"DVKBOARD": ""}
        full_env.update(env or {})
        self.caller = Caller(self.program, args=args, env=full_env, cwd=self.dir, user=user)
        return self.caller

    def test_a_door_directory_without_write_access(self):
        hof = os.path.join(self.dir, "TARV.HOF")
        user = bbs.unprivileged_user()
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
                    # At once: no waiting (30 s) for a lock that no wait can
                    # give. The line's last bytes may still take the drain's
                    # 2 s at the end, when the caller read them before the
                    # drain began to watch.
                    self.assertLess(time.monotonic() - pressed, 5.0)
                    lock = os.path.join(self.dir, "TARV.HOF.LCK")
                    self.assertIn(("Runtime I/O error 5 on %s (Permission denied)" % lock).encode(),
                                  bytes(c.raw))
                else:
                    c.wait_for(bbs.LEAVE)
                    c.type(" ")
                    self.assertEqual(c.wait_exit(), 0)
                self.assertEqual(bbs.read(hof), record)
                c.close()

    def play(self, args, env=None):
        c = self.start(["/S:" + self.node] + args, env=env)
        bbs.play_game(c)
        self.assertEqual(c.wait_exit(), 0)
        c.close()

    def test_links_lead_to_the_files_that_are_rewritten(self):
        text = os.path.join(self.dir, "text")
        os.mkdir(text)
        bbs.write(os.path.join(text, "HOF.TXT"), b"old bulletin")
        os.symlink("text/HOF.TXT", os.path.join(self.dir, "TARVHOF.TXT"))
        # The record's link leads to a file that is not there yet.
        os.symlink("text/TARV.DAT", os.path.join(self.dir, "TARV.HOF"))
        self.play([])
        self.assertEqual(os.readlink(os.path.join(self.dir, "TARVHOF.TXT")), "text/HOF.TXT")
        self.assertEqual(os.readlink(os.path.join(self.dir, "TARV.HOF")), "text/TARV.DAT")
        self.assertIn(b" - Tarvoline - Hall Of Fame\r\n", bbs.read(os.path.join(text, "HOF.TXT")))
        entries = bbs.hof_entries(bbs.read(os.path.join(text, "TARV.DAT")))
        self.assertEqual([name for name, _, _ in entries], [b"JOHN SMITH"])
        self.assertEqual(sorted(os.listdir(text)), ["HOF.TXT", "TARV.DAT"])

    def test_a_device_as_the_bulletin_is_written_to_never_replaced(self):
        # A node of our own with /dev/null's numbers as root (who could
        # replace the real one); /dev/null itself otherwise.
        device = "/dev/null"
        if os.geteuid() == 0:
            device = os.path.join(self.dir, "null")
            os.mknod(device, stat.S_IFCHR | 0o666, os.makedev(1, 3))
        before = os.stat(device)
        self.play(["/Y:" + device])
        after = os.stat(device)
        self.assertTrue(stat.S_ISCHR(after.st_mode))
        self.assertEqual((after.st_ino, after.st_rdev), (before.st_ino, before.st_rdev))
        self.assertEqual(len(bbs.read(os.path.join(self.dir, "TARV.HOF"))), bbs.HOF_SIZE)
        self.assertFalse(os.path.exists(os.path.join(self.dir, "TARVHOF.TXT")))

    def test_a_damaged_record_is_kept_and_leftovers_removed(self):
        damaged = bbs.hof_record([("SOMEONE", 10 ** 6, bbs.today())]) + b"\n"
        bbs.write(os.path.join(self.dir, "TARV.HOF"), damaged)
        bbs.write(os.path.join(self.dir, "TARV.HOF.tmpQ7x2Lm"), b"half a record")
        self.play([])
        hof = os.path.join(self.dir, "TARV.HOF")
        self.assertEqual(bbs.read(hof + ".BAD"), damaged)
        self.assertEqual([name for name, _, _ in bbs.hof_entries(bbs.read(hof))], [b"JOHN SMITH"])
        self.assertFalse(os.path.exists(os.path.join(self.dir, "TARV.HOF.tmpQ7x2Lm")))
        log = bbs.read(os.path.join(self.dir, "DVK.LOG")).decode("latin-1")
        self.assertRegex(log, r"^Tarvoline\r\nDamaged Hall of Fame record set aside at "
                              r"\d+:\d+:\d+  \d+/\d+/\d{4}\.\r\n")
        self.assertIn("%s was 1225 bytes long, not 1224; kept as %s.BAD.\r\n\r\n" % (hof, hof),
                      log)

    def test_score_files_beside_the_bulletin(self):
        self.play([])
        text = bbs.read(os.path.join(self.dir, "TARVHOF.TXT")).decode("latin-1")
        lines = text.split("\r\n")[:-1]
        # The ANSI bulletin on an 80 x 25 terminal: the text bulletin's lines.
        screen = pyte.Screen(80, 25)
        pyte.ByteStream(screen).feed(bbs.read(os.path.join(self.dir, "TARVHOF.ANS")))
        self.assertEqual([row.rstrip() for row in screen.display],
                         lines + [""] * (25 - len(lines)))
        self.assertEqual(screen.buffer[0][45].fg, "cyan")
        # The JSON bulletin: what the record holds.
        hof = json.loads(bbs.read(os.path.join(self.dir, "TARVHOF.JSON")).decode("utf-8"))
        record = bbs.read(os.path.join(self.dir, "TARV.HOF"))
        (name, amount, (month, day, year)), = bbs.hof_entries(record)
        entry = {"place": 1, "name": name.decode("latin-1"), "amount": amount,
                 "date": "%04d-%02d-%02d" % (year, month, day)}
        self.assertEqual(hof["thisMonth"], [entry])
        self.assertEqual(hof["allTimeBest"], entry)
        self.assertEqual(hof["lastMonth"], [])
        self.assertEqual((hof["board"], hof["month"]), ("", "%04d-%02d" % (year, month)))

    def test_score_files_turned_off(self):
        self.play([], env={"DVKSCOREFILES": "NONE"})
        names = set(os.listdir(self.dir))
        self.assertIn("TARVHOF.TXT", names)
        self.assertFalse({"TARVHOF.ANS", "TARVHOF.JSON"} & names)


if __name__ == "__main__":
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
