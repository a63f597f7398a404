"""The league's key commands of the built program: --league-keygen makes the
board's key pair (the secret key file of mode 0600 in the door directory,
never shown) and prints the board's roster line; --league-key prints it
again; neither touches a terminal or needs a BBS."""
import os
import re
import shutil
import stat
import subprocess
import sys
import unittest

from bbs import program_dir, read, write

PROGRAM = None

SETTINGS = (b"; this board\r\nNode 12\r\nLeague 7\r\nInbound /var/spool/ftn/in\r\n"
            b"Outbound /var/spool/ftn/boxes/hub\r\nQuarantine /var/spool/ftn/bad\r\n"
            b"Address 99:99/12\r\n")


class KeyCommands(unittest.TestCase):
    def setUp(self):
        self.dir, self.program = program_dir(PROGRAM, "tarv-keys-")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def run_command(self, *args, board="The Example BBS"):
        env = dict(os.environ, DVKBOARD=board)
        return subprocess.run([self.program, *args], stdin=subprocess.DEVNULL,
                              capture_output=True, env=env, timeout=30, cwd=self.dir)

    def test_keygen_makes_a_secret_file_and_prints_the_roster_line(self):
        write(os.path.join(self.dir, "TARVLEAG.CFG"), SETTINGS)
        made = self.run_command("--league-keygen")
        self.assertEqual(made.returncode, 0, made.stderr)
        self.assertEqual(made.stderr, b"")
        line = made.stdout.decode()
        self.assertRegex(line, r"^12 [0-9a-f]{64} 99:99/12 The Example BBS\n$")

        key_path = os.path.join(self.dir, "TARVLEAG.KEY")
        self.assertEqual(stat.S_IMODE(os.stat(key_path).st_mode), 0o600)
        secret = re.search(rb"Secret ([0-9a-f]{64})", read(key_path)).group(1)
        self.assertNotIn(secret.decode(), line)
        self.assertNotEqual(secret.decode(), line.split()[1])

        again = self.run_command("--league-key")
        self.assertEqual(again.returncode, 0, again.stderr)
        self.assertEqual(again.stdout.decode(), line)

        # A key file other users may read is refused with its name, unread.
        os.chmod(key_path, 0o640)
        opened = self.run_command("--league-key")
        self.assertEqual(opened.returncode, 1)
        self.assertIn(b"TARVLEAG.KEY: its mode 0640 lets other users use it", opened.stderr)
        self.assertIn(b"(chmod 600 ", opened.stderr)
        self.assertEqual(opened.stdout, b"")
        os.chmod(key_path, 0o600)

        # A second key pair is refused: the first stays as it was.
        refused = self.run_command("--league-keygen")
        self.assertEqual(refused.returncode, 1)
        self.assertIn(b"TARVLEAG.KEY already exists", refused.stderr)
        self.assertEqual(refused.stdout, b"")
        self.assertIn(secret, read(key_path))
        self.assertEqual(sorted(os.listdir(self.dir)),
                         sorted(["TARVLEAG.CFG", "TARVLEAG.KEY", "TARVOL.INS", "TARVOL.PRO",
                                 os.path.basename(self.program)]))

    def test_without_settings_or_board_name_it_says_what_is_missing(self):
        missing = self.run_command("--league-keygen")
        self.assertEqual(missing.returncode, 1)
        self.assertIn(b"TARVLEAG.CFG: no such file", missing.stderr)
        self.assertFalse(os.path.exists(os.path.join(self.dir, "TARVLEAG.KEY")))

        write(os.path.join(self.dir, "TARVLEAG.CFG"), SETTINGS)
        no_key = self.run_command("--league-key")
        self.assertEqual(no_key.returncode, 1)
        self.assertIn(b"TARVLEAG.KEY: no such file", no_key.stderr)

        unnamed = self.run_command("--league-keygen", board="")
        self.assertEqual(unnamed.returncode, 0)
        self.assertRegex(unnamed.stdout.decode(), r"^12 [0-9a-f]{64} 99:99/12\n$")
        self.assertIn(b"DVKBOARD is not set", unnamed.stderr)

        extra = self.run_command("--league-key", "/N")
        self.assertEqual(extra.returncode, 1)
        self.assertIn(b"--league-key takes no arguments", extra.stderr)

        write(os.path.join(self.dir, "TARVLEAG.CFG"), b"Node 12\r\nLeague 0\r\n")
        bad = self.run_command("--league-key")
        self.assertEqual(bad.returncode, 1)
        self.assertIn(b"line 2: \"League\" must be a number from 1 to 999", bad.stderr)


if __name__ == "__main__":
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    sys.argv = sys.argv[:1]
    unittest.main(verbosity=2)
