"""The built program started as a BBS starts it: with a bad option it shows
the numbered error screen, appends the entry to the error log where DVKLOG
puts it, and ends with exit code 255 (on its own terminal, and with no
terminal at all, where the standard error gets the error as one line); with a
DOOR.SYS for a caller at the local console it plays, and T tells the
caller's minutes. Each run has a directory of its own for the program, its
documents, the drop file and the log."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

from caller import Caller

PROGRAM = None

ENTRY = re.compile(
    r"Tarvoline\r\n"
    r"Abnormal termination of program at \d{1,2}:\d{1,2}:\d{1,2}  \d{1,2}/\d{1,2}/\d{4}\.\r\n"
    r"ERROR (\d+)\r\n"
    r"(.*)\r\n"
    r"\r\n")


def door_sys(port, name, minutes, lines=52):
    """A DOOR.SYS as today's BBSes write it: the port on line 1, the
    caller's name on line 10, the minutes left on line 19, the screen length
    on line 21; CR LF line ends."""
    text = ["x"] * lines
    text[0] = port
    text[9] = name
    text[18] = str(minutes)
    text[20] = "25"
    return "".join(line + "\r\n" for line in text)


class DoorOptions(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="tarv-door-")
        source = os.path.dirname(PROGRAM)
        for name in ("TARVOL.INS", "TARVOL.PRO"):
            shutil.copy(os.path.join(source, name), self.dir)
        self.program = os.path.join(self.dir, os.path.basename(PROGRAM))
        shutil.copy(PROGRAM, self.program)
        self.logs = os.path.join(self.dir, "logs")
        os.mkdir(self.logs)
        self.env = {"DVKLOG": self.logs, "DVKBOARD": ""}
        self.caller = None

    def tearDown(self):
        if self.caller:
            self.caller.close()
        shutil.rmtree(self.dir, ignore_errors=True)

    def log_entries(self):
        with open(os.path.join(self.logs, "DVK.LOG"), "rb") as f:
            text = f.read().decode("latin-1")
        entries = ENTRY.findall(text)
        self.assertEqual("".join(m.group(0) for m in ENTRY.finditer(text)), text)
        return entries

    def test_bad_option_shows_the_error_logs_it_and_exits_255(self):
        c = self.caller = Caller(self.program, args=["/Q", "/Z:x"], env=self.env, cwd=self.dir)
        c.wait_for("Error saved in " + os.path.join(self.logs, "DVK.LOG") + ".")
        for line in ("Tarvoline version 1.07.", "Abnormal termination of program:", "ERROR 6",
                     "Invald or missing numeric in /Z:nn.",
                     "Check BBSINFO.DOC for proper installation of this program.",
                     "Report error message to SysOp."):
            self.assertIn(line, c.text())
        self.assertNotIn("Now returning to BBS.", c.text())  # not before the pause
        c.wait_for("Now returning to BBS.", timeout=15.0)
        self.assertEqual(c.wait_exit(), 255)
        # Still readable once the program has ended, and the terminal as it was.
        self.assertIn("Invald or missing numeric in /Z:nn.", c.text())
        self.assertNotIn(b"\x1b[?1049h", bytes(c.raw))  # never on the alternate screen
        self.assertEqual(c.settings_now(), c.settings_before)
        self.assertEqual(self.log_entries(), [("6", "Invald or missing numeric in /Z:nn.")])

    def test_without_a_terminal_the_standard_error_gets_one_line(self):
        # An older entry stays: the log is appended to.
        with open(os.path.join(self.logs, "DVK.LOG"), "wb") as f:
            f.write(b"Tarvoline\r\nAbnormal termination of program at 1:2:3  4/5/2025.\r\n"
                    b"ERROR 7\r\nDuplicate directives.\r\n\r\n")
        env = dict(os.environ, **self.env)
        done = subprocess.run([self.program, "/L", "/C:2"], stdin=subprocess.DEVNULL,
                              capture_output=True, env=env, cwd=self.dir, timeout=30)
        self.assertEqual(done.returncode, 255)
        self.assertEqual(done.stdout, b"")
        # No screen where nobody sees one: the error as one plain line.
        self.assertEqual(done.stderr,
                         b"Tarvoline: ERROR 16: /L can not be used with either /C or /I\n")
        self.assertEqual(self.log_entries(), [("7", "Duplicate directives."),
                                              ("16", "/L can not be used with either /C or /I")])

    def test_local_caller_from_door_sys_plays_with_the_time_limit(self):
        drop = os.path.join(self.dir, "node1")
        os.mkdir(drop)
        # The file as the BBS wrote it, found whatever the case of its name.
        with open(os.path.join(drop, "door.sys"), "w", newline="") as f:
            f.write(door_sys("COM0:", "JOHN SMITH", 45))
        c = self.caller = Caller(self.program, args=["/S:" + drop + "\\"], env=self.env,
                                 cwd=self.dir)
        c.wait_for("Before we get started, please pick a display mode:")
        c.type("c")
        c.wait_for("Tarvoline version 1.07.")
        c.type(" ")
        c.wait_for("Enter move >")
        c.type("t")
        # 45 minutes left at the BBS, two kept back for it: 43, told as less
        # than 44 while the first tick of the 43rd minute has not gone yet.
        c.wait_for(" minutes remaining.")
        shown = re.search(r"You have less than (\d+) minutes remaining\.", c.text())
        self.assertIsNotNone(shown, c.text())
        self.assertIn(shown.group(1), ("43", "44"))
        self.assertFalse(os.path.exists(os.path.join(self.logs, "DVK.LOG")))


if __name__ == "__main__":
    PROGRAM = sys.argv.pop(1)
    unittest.main(verbosity=2)
