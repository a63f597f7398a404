"""The built program played locally on a pty, as a player would: through the
display-mode menu and the title, a whole ten-year game and its end to exit
code 0 with the terminal as it was, and SIGTERM and SIGHUP at the move prompt
ending cleanly. The program runs as a copy in a directory of its own, where
its Hall of Fame file goes."""
import os
import shutil
import signal
import sys
import tempfile
import time
import unittest

from caller import Caller

PROGRAM = None


class LocalGame(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="tarv-local-")
        source = os.path.dirname(PROGRAM)
        for name in ("TARVOL.INS", "TARVOL.PRO"):
            shutil.copy(os.path.join(source, name), self.dir)
        program = os.path.join(self.dir, os.path.basename(PROGRAM))
        shutil.copy(PROGRAM, program)
        self.caller = Caller(program, env={"DVKBOARD": ""}, cwd=self.dir)
        # The menu (direct video in colour) and the title.
        self.caller.wait_for("Before we get started, please pick a display mode:")
        self.caller.type("c")
        self.caller.wait_for("Tarvoline version 1.07.")
        self.caller.type(" ")

    def tearDown(self):
        self.caller.close()
        shutil.rmtree(self.dir, ignore_errors=True)

    def wait_for_either(self, first, second, timeout=10.0):
        """Waits until `first` or `second` is on the screen; returns which."""
        c = self.caller
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            for needle in (first, second):
                if needle in c.text():
                    return needle
            c.pump(0.05)
        raise AssertionError(f"never saw {first!r} nor {second!r}; screen:\n{c.text()}")

    def test_whole_game_ends_with_terminal_restored(self):
        c = self.caller
        for year in range(10):
            c.wait_for("Enter move >")
            if year == 0:
                c.type("b")
                c.wait_for("Please choose which company")
                c.type("3")
                c.wait_for("Buy how many shares of")
                c.type("m\r")
                c.wait_for("You spent $")
                c.type(" ")
                # The old prompt is still on the screen until the pause is
                # over: wait for the new one, which shows the cash left.
                c.wait_for("You have $0 cash.  Enter move >")
            c.type("n")
            c.wait_for("in yield payments this year.")
            c.type(" ")
        c.wait_for("Enter move >")
        self.assertIn("final", c.text())
        c.type("q")
        # The end of game: a result that qualifies asks for a name first.
        seen = self.wait_for_either("please enter your name:",
                                    "Press almost any key to see the Hall of Fame.")
        if seen == "please enter your name:":
            c.type("Tester\r")
            c.wait_for("Press almost any key to see the Hall of Fame.")
        c.type(" ")
        c.wait_for("Tarvoline Hall Of Fame")
        c.wait_for("Press almost any key to return to your BBS.")
        c.type(" ")
        self.assertEqual(c.wait_exit(), 0)
        self.assertEqual(c.settings_now(), c.settings_before)
        self.assertTrue(bytes(c.raw).endswith(b"\x1b[?1049l") or b"\x1b[?1049l" in bytes(c.raw)[-64:])

    def test_sigterm_at_move_prompt_ends_cleanly(self):
        c = self.caller
        c.wait_for("Enter move >")
        c.signal(signal.SIGTERM)
        self.assertEqual(c.wait_exit(timeout=2.0), 0)
        self.assertEqual(c.settings_now(), c.settings_before)

    def test_sighup_ends_cleanly(self):
        c = self.caller
        c.wait_for("Enter move >")
        c.signal(signal.SIGHUP)
        self.assertEqual(c.wait_exit(timeout=2.0), 0)
        self.assertEqual(c.settings_now(), c.settings_before)


if __name__ == "__main__":
    PROGRAM = sys.argv.pop(1)
    unittest.main(verbosity=2)
