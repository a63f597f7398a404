"""The built program asked for its usage text and version at a shell: the
answer on the standard output, exit code 0, and nothing else happens: the
terminal on its standard input is neither written to nor set, no error log
or any other file is made, nothing goes to the standard error. The sysop's
guide shows the usage text as the program prints it. An output that cannot
be written ends with the write error number."""
import os
import pty
import select
import shutil
import subprocess
import sys
import tempfile
import termios
import unittest

PROGRAM = None


class SysopCommands(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="tarv-sysop-")
        self.door = os.path.join(self.dir, "door")
        self.work = os.path.join(self.dir, "work")
        os.mkdir(self.door)
        os.mkdir(self.work)
        self.program = os.path.join(self.door, "tarvoline")
        shutil.copy(PROGRAM, self.program)
        self.master, self.slave = pty.openpty()
        self.settings = termios.tcgetattr(self.slave)
        self.env = dict(os.environ, DVKLOG=self.work, DVKBOARD="Test BBS")

    def tearDown(self):
        os.close(self.master)
        os.close(self.slave)
        shutil.rmtree(self.dir, ignore_errors=True)

    def run_program(self, *args, stdout=subprocess.PIPE):
        return subprocess.run([self.program, *args], stdin=self.slave, stdout=stdout,
                              stderr=subprocess.PIPE, env=self.env, cwd=self.work, timeout=10)

    def assert_nothing_else_happened(self, done):
        self.assertEqual(done.stderr, b"")
        self.assertEqual(os.listdir(self.work), [])  # no DVK.LOG, no Hall of Fame
        self.assertEqual(sorted(os.listdir(self.door)), ["tarvoline"])
        r, _, _ = select.select([self.master], [], [], 0)
        self.assertEqual(r, [], "the program wrote to its terminal")
        self.assertEqual(termios.tcgetattr(self.slave), self.settings)

    def test_help_in_three_spellings(self):
        texts = set()
        for word in ("--help", "-h", "/?"):
            with self.subTest(word=word):
                done = self.run_program(word)
                self.assertEqual(done.returncode, 0)
                self.assert_nothing_else_happened(done)
                texts.add(done.stdout)
        self.assertEqual(len(texts), 1)
        text = texts.pop().decode("ascii")
        lines = text.split("\n")
        self.assertTrue(lines[0].startswith("Tarvoline 1.07: "), lines[0])
        # One line for each drop file and option, the environment, the guide
        # beside the program.
        for form in ("/S[:dir]", "/J[:dir]", "/P[:dir]", "/R[n][:dir]", "/9", "/A[:m]",
                     "/Z:n", "F-", "A+", "DVKLOG", "DVKBOARD", "DVKCOM1..8", "--version"):
            self.assertEqual(sum(1 for line in lines if line.startswith("  " + form + " ")), 1,
                             form)
        self.assertEqual(lines[-2:], ["  " + os.path.join(self.door, "BBSINFO.DOC"), ""])
        # The guide shows the same text, for a door in /path/to/doors/tarvoline.
        shown = text.replace(self.door + "/", "/path/to/doors/tarvoline/")
        indented = "".join("    " + line + "\n" if line else "\n" for line in shown.split("\n")[:-1])
        with open(os.path.join(os.path.dirname(PROGRAM), "BBSINFO.DOC"), encoding="ascii") as f:
            self.assertIn(indented, f.read())

    def test_version_is_one_line(self):
        done = self.run_program("--version")
        self.assertEqual(done.returncode, 0)
        self.assertEqual(done.stdout, b"Tarvoline version 1.07 (Drovik version 2.06)\n")
        self.assert_nothing_else_happened(done)

    def test_an_output_that_takes_nothing_ends_with_the_write_error(self):
        for word in ("--help", "--version"):
            with self.subTest(word=word), open("/dev/full", "wb") as full:
                done = self.run_program(word, stdout=full)
                self.assertEqual(done.returncode, 101)
                self.assert_nothing_else_happened(done)


if __name__ == "__main__":
    PROGRAM = sys.argv.pop(1)
    unittest.main(verbosity=2)
