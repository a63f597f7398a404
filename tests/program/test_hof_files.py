"""The Hall of Fame's files as a BBS's sysop sets them up, with the built
program played to the end of a game: a door directory the program may not
write in (the failure is reported at once, naming the file and the reason,
and a result that does not enter the list is not stopped by it at all); the
bulletin and the record as links into other directories (the files they
lead to are rewritten, the links kept); a device as the bulletin (written
to, never replaced); a damaged record (kept beside the new one, with a word
in the error log) and the leftovers of a save that was killed (removed);
the score files beside the bulletin when the sysop turns them on (the ANSI
one drawn by a terminal emulator reads as the text one, the JSON one says
what the record says and follows every result that enters), never over a
file the sysop made, and keeping the group the sysop gave them; without the
setting, only the files the door always left.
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

    def play(self, args, env=None, user=None):
        c = self.start(["/S:" + self.node] + args, env=env, user=user)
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
        self.play([], env={"DVKSCOREFILES": "ANS,JSON"})
        text = bbs.read(os.path.join(self.dir, "TARVHOF.TXT")).decode("latin-1")
        lines = text.split("\r\n")[:-1]
        # The ANSI bulletin on an 80 x 25 terminal: the text bulletin's lines
        # (a BBS shows it up to its end-of-file byte; the SAUCE record after
        # it names the door).
        screen = pyte.Screen(80, 25)
        ansi = bbs.read(os.path.join(self.dir, "TARVHOF.ANS"))
        shown, sauce = ansi.split(b"\x1a", 1)
        self.assertEqual(sauce[-128:-121], b"SAUCE00")
        pyte.ByteStream(screen).feed(shown)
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

    def test_without_the_setting_a_game_leaves_the_files_it_always_left(self):
        before = set(os.listdir(self.dir))
        for setting in (None, "NONE"):
            with self.subTest(setting=setting):
                self.play([], env={} if setting is None else {"DVKSCOREFILES": setting})
                self.assertEqual(set(os.listdir(self.dir)) - before,
                                 {"TARV.HOF", "TARV.HOF.LCK", "TARVHOF.TXT"})

    def test_a_sysops_art_beside_the_bulletin_survives(self):
        # A bulletin directory as BBSes keep it: BULL1.TXT (which /Y names)
        # beside the sysop's own bull1.ans; with the score files on or off,
        # the art stays, and with them on the error log says so once.
        bulletins = os.path.join(self.dir, "bull")
        os.mkdir(bulletins)
        art = b"\x1b[1;33mThe Night Owl's own bulletin!\x1b[0m\r\n"
        bbs.write(os.path.join(bulletins, "bull1.ans"), art)
        for setting in (None, "ANS,JSON", "ANS,JSON"):
            with self.subTest(setting=setting):
                env = {"DVKLOG": self.dir}
                if setting:
                    env["DVKSCOREFILES"] = setting
                self.play(["/Y:" + os.path.join(bulletins, "BULL1.TXT")], env=env)
                self.assertEqual(bbs.read(os.path.join(bulletins, "bull1.ans")), art)
                self.assertIn(b"JOHN SMITH", bbs.read(os.path.join(bulletins, "BULL1.TXT")))
        self.assertEqual(sorted(os.listdir(bulletins)), ["BULL1.JSON", "BULL1.TXT", "bull1.ans"])
        log = bbs.read(os.path.join(self.dir, "DVK.LOG")).decode("latin-1")
        self.assertEqual(log.count("%s was not written by Tarvoline" %
                                   os.path.join(bulletins, "bull1.ans")), 1, log)

    def test_a_result_in_the_second_ten_reaches_the_json_at_once(self):
        # Fourteen results no game can beat: this game's enters at place 15,
        # which the text bulletin does not show but the JSON form does.
        best = [("BEST %d" % n, 10 ** 9 - n, bbs.today()) for n in range(1, 15)]
        bbs.write(os.path.join(self.dir, "TARV.HOF"), bbs.hof_record(best))
        self.play([], env={"DVKSCOREFILES": "JSON"})
        hof = json.loads(bbs.read(os.path.join(self.dir, "TARVHOF.JSON")).decode("utf-8"))
        self.assertEqual(len(hof["thisMonth"]), 15)
        self.assertEqual((hof["thisMonth"][14]["place"], hof["thisMonth"][14]["name"]),
                         (15, "JOHN SMITH"))
        self.assertFalse(os.path.exists(os.path.join(self.dir, "TARVHOF.TXT")))

    def test_a_group_the_sysop_gave_survives_a_save(self):
        if os.geteuid() != 0:
            self.skipTest("giving files another group takes root")
        # The sysop lets a web server's group read the score files: the
        # group and the mode stay when the door replaces them.
        env = {"DVKSCOREFILES": "ANS,JSON", "DVKLOG": self.dir}
        self.play([], env=env)
        names = ("TARV.HOF", "TARVHOF.TXT", "TARVHOF.ANS", "TARVHOF.JSON")
        for name in names:
            os.chown(os.path.join(self.dir, name), -1, 4242)
            os.chmod(os.path.join(self.dir, name), 0o640)
        self.play([], env=env)
        for name in names:
            st = os.stat(os.path.join(self.dir, name))
            self.assertEqual((st.st_gid, stat.S_IMODE(st.st_mode)), (4242, 0o640), name)
        self.assertEqual(len(bbs.hof_entries(bbs.read(os.path.join(self.dir, "TARV.HOF")))), 2)

        # A door that runs as a user outside that group cannot give it: the
        # file is replaced all the same, and the error log says why, once.
        nobody = bbs.unprivileged_user()
        for path in [self.dir, self.node] + [os.path.join(self.dir, n) for n in os.listdir(self.dir)]:
            os.chown(path, nobody, -1)
        json_path = os.path.join(self.dir, "TARVHOF.JSON")
        for _ in range(2):
            self.play([], env=env, user=nobody)
        self.assertEqual(len(json.loads(bbs.read(json_path))["thisMonth"]), 4)
        log = bbs.read(os.path.join(self.dir, "DVK.LOG")).decode("latin-1")
        self.assertEqual(log.count("The group 4242 of %s could not be kept" % json_path), 1, log)


if __name__ == "__main__":
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
