"""The daily event as a BBS's nightly event runs it: `tarvoline /E` from
cron (no terminal, no drop file, standard input on /dev/null), in a door
directory of its own. It prints one line of what it did and exits 0, and a
second run finds nothing to do: with no record; with last month's record
(the month rolled over, the bulletin and the score files the sysop turned
on written from the new record, the group the sysop gave them kept); with
a damaged record (kept aside, a word in the error log); with the Hall of
Fame locked by a playing node (it waits, then does its work). In a
directory it may not write in, or where something that is no
file stands in the place of the next save, it says why in one line on the
standard error and exits non-zero; so does a league's part that cannot be
done, once the Hall of Fame's work is."""
import fcntl
import json
import os
import shutil
import subprocess
import sys
import time
import unittest

import bbs

PROGRAM = None


def last_month():
    month, _, year = bbs.today()
    return (12, 15, year - 1) if month == 1 else (month - 1, 15, year)


class DailyEvent(unittest.TestCase):
    def setUp(self):
        self.dir, self.program = bbs.program_dir(PROGRAM, "tarv-event-")
        self.hof = os.path.join(self.dir, "TARV.HOF")

    def tearDown(self):
        os.chmod(self.dir, 0o755)
        shutil.rmtree(self.dir, ignore_errors=True)

    def start(self, args=(), user=None, env_extra=None):
        env = dict(os.environ, DVKBOARD="Night Owl BBS")
        env.update(env_extra or {})
        return subprocess.Popen([self.program, "/E", *args], stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                cwd=self.dir, env=env, user=user)

    def run_event(self, args=(), user=None, env=None):
        """One run: (exit code, standard output, standard error)."""
        proc = self.start(args, user, env)
        out, err = proc.communicate(timeout=60)
        return proc.returncode, out.decode("latin-1"), err.decode("latin-1")

    def assert_nothing_more(self, words, env=None):
        files = {name: bbs.read(os.path.join(self.dir, name)) for name in os.listdir(self.dir)}
        self.assertEqual(self.run_event(env=env), (0, "Tarvoline daily event: %s.\n" % words, ""))
        self.assertEqual({name: bbs.read(os.path.join(self.dir, name))
                          for name in os.listdir(self.dir)}, files)

    def test_without_a_record_nothing_is_made(self):
        before = sorted(os.listdir(self.dir))
        self.assertEqual(self.run_event(),
                         (0, "Tarvoline daily event: no Hall of Fame yet.\n", ""))
        self.assertEqual(sorted(os.listdir(self.dir)), before)

    def test_last_months_record_rolls_over_before_anybody_plays(self):
        players = [("PLAYER %d" % n, 6000 - n * 1000, last_month()) for n in range(1, 5)]
        bbs.write(self.hof, bbs.hof_record(players))
        score_files = {"DVKSCOREFILES": "ANS,JSON"}
        code, out, err = self.run_event(env=score_files)
        self.assertEqual((code, err), (0, ""))
        self.assertRegex(out, r"^Tarvoline daily event: Hall of Fame: rolled over to \d+/\d{4}; "
                              r"wrote .*TARVHOF\.TXT, .*TARVHOF\.ANS, .*TARVHOF\.JSON\.\n$")
        record = bbs.read(self.hof)
        self.assertEqual(bbs.hof_entries(record), [])
        self.assertEqual([e[1] for e in bbs.hof_entries(record, 21, 23)], [5000, 4000, 3000])
        text = bbs.read(os.path.join(self.dir, "TARVHOF.TXT"))
        self.assertTrue(text.startswith(b" " * 20 + b"Night Owl BBS - Tarvoline - Hall Of Fame\r\n"))
        self.assertIn(b"- Last Month's Top Three -\r\n", text)
        self.assertTrue(text.endswith(b"- This Month's Top Investors -\r\n"))
        hof = json.loads(bbs.read(os.path.join(self.dir, "TARVHOF.JSON")))
        self.assertEqual([e["name"] for e in hof["lastMonth"]], ["PLAYER 1", "PLAYER 2", "PLAYER 3"])
        self.assertEqual(hof["thisMonth"], [])
        self.assertTrue(bbs.read(os.path.join(self.dir, "TARVHOF.ANS")).startswith(b"\x1b[0m"))
        self.assert_nothing_more("Hall of Fame up to date", env=score_files)

    def test_a_damaged_record_is_kept_aside(self):
        damaged = b"\x7f" * 1223
        bbs.write(self.hof, damaged)
        code, out, err = self.run_event()
        self.assertEqual((code, err), (0, ""))
        self.assertIn("damaged record kept as %s.BAD" % self.hof, out)
        self.assertEqual(bbs.read(self.hof + ".BAD"), damaged)
        self.assertEqual(len(bbs.read(self.hof)), bbs.HOF_SIZE)
        self.assertIn(b"was 1223 bytes long, not 1224", bbs.read(os.path.join(self.dir, "DVK.LOG")))
        self.assert_nothing_more("Hall of Fame up to date")

    def test_a_lock_held_by_a_playing_node_is_waited_for(self):
        bbs.write(self.hof, bbs.hof_record([("PLAYER", 900, last_month())]))
        # A node in the middle of its save holds the lock (any POSIX lock
        # on the lock file stands in the way of the door's own locks).
        with open(os.path.join(self.dir, "TARV.HOF.LCK"), "a+b") as lock:
            fcntl.lockf(lock, fcntl.LOCK_EX)
            proc = self.start()
            # The kernel lists a process waiting for a lock in /proc/locks
            # ("->" before the lock it waits for, the file's inode in it).
            inode = ":%d " % os.fstat(lock.fileno()).st_ino
            end = time.monotonic() + 10
            while not any("->" in line and inode in line for line in open("/proc/locks")):
                self.assertLess(time.monotonic(), end, "the event never waited for the lock")
                self.assertIsNone(proc.poll())
                time.sleep(0.01)
            self.assertIsNone(proc.poll())
            self.assertEqual(bbs.hof_entries(bbs.read(self.hof), 21, 21), [])
            fcntl.lockf(lock, fcntl.LOCK_UN)
            out, err = proc.communicate(timeout=10)
        self.assertEqual((proc.returncode, err), (0, b""))
        self.assertIn(b"rolled over", out)
        self.assertEqual(bbs.hof_entries(bbs.read(self.hof), 21, 21)[0][0], b"PLAYER")

    def test_a_directory_it_may_not_write_in(self):
        bbs.write(self.hof, bbs.hof_record([("PLAYER", 900, last_month())]))
        os.chmod(self.dir, 0o555)
        code, out, err = self.run_event(user=bbs.unprivileged_user())
        self.assertEqual((code, out), (5, ""))
        self.assertEqual(err, "Runtime I/O error 5 on %s.LCK (Permission denied)\n" % self.hof)

    def test_what_a_save_would_refuse_fails_with_the_path_and_the_reason(self):
        # No record yet, but the place of the next save is taken by a
        # directory or a FIFO: the first qualifying game would fail, so the
        # event that cron runs fails now, in one line.
        for make, reason in ((os.mkdir, "Is a directory"), (os.mkfifo, "a FIFO, not a file")):
            with self.subTest(reason=reason):
                make(self.hof)
                self.assertEqual(self.run_event(), (5, "", "Runtime I/O error 5 on %s (%s)\n"
                                                    % (self.hof, reason)))
                (os.rmdir if make is os.mkdir else os.remove)(self.hof)

    def test_the_boards_name_is_shown_as_names_are(self):
        bbs.write(self.hof, bbs.hof_record([("PLAYER", 900, last_month())]))
        code, _, err = self.run_event(env={"DVKBOARD": "Night\x1b[2J Owl\x07",
                                           "DVKSCOREFILES": "ANS"})
        self.assertEqual((code, err), (0, ""))
        for name in ("TARVHOF.TXT", "TARVHOF.ANS"):
            shown = bbs.read(os.path.join(self.dir, name)).split(b"\x1a")[0]
            self.assertIn(b"Night?[2J Owl? - Tarvoline - Hall Of Fame", shown, name)
            self.assertNotIn(b"\x07", shown, name)
            self.assertNotIn(b"\x1b[2J Owl", shown, name)

    def test_a_group_the_sysop_gave_survives_the_event(self):
        if os.geteuid() != 0:
            self.skipTest("giving files another group takes root")
        bbs.write(self.hof, bbs.hof_record([("PLAYER", 900, last_month())]))
        bulletin = os.path.join(self.dir, "TARVHOF.JSON")
        bbs.write(bulletin, b'{"product": "Tarvoline"}')
        for path in (self.hof, bulletin):
            os.chown(path, -1, 4242)
            os.chmod(path, 0o640)
        code, out, err = self.run_event(env={"DVKSCOREFILES": "JSON"})
        self.assertEqual((code, err), (0, ""))
        self.assertIn("rolled over", out)
        for path in (self.hof, bulletin):
            st = os.stat(path)
            self.assertEqual((st.st_gid, st.st_mode & 0o777), (4242, 0o640), path)
        self.assertEqual(json.loads(bbs.read(bulletin))["lastMonth"][0]["name"], "PLAYER")

    def test_a_league_failure_is_one_line_once_the_hall_of_fame_is_done(self):
        bbs.write(self.hof, bbs.hof_record([("PLAYER", 900, last_month())]))
        # A member's settings, but no roster handed out yet.
        folders = [os.path.join(self.dir, name) for name in ("in", "out", "bad")]
        for folder in folders:
            os.mkdir(folder)
        bbs.write(os.path.join(self.dir, "TARVLEAG.CFG"),
                  ("Node 2\r\nLeague 7\r\nInbound %s\r\nOutbound %s\r\nQuarantine %s\r\n"
                   % tuple(folders)).encode())
        code, out, err = self.run_event()
        self.assertEqual(code, 1)
        self.assertRegex(out, r"^Tarvoline daily event: Hall of Fame: rolled over to \d+/\d{4}; "
                              r"wrote .*\. League: nothing done\.\n$")
        self.assertEqual(err, "Tarvoline daily event: league: %s: no such file\n"
                         % os.path.join(self.dir, "TARVLEAG.ROS"))
        self.assertEqual(bbs.hof_entries(bbs.read(self.hof), 21, 21)[0][0], b"PLAYER")


if __name__ == "__main__":
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
