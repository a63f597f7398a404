"""The built program played locally on a pty, as a player would: a whole
ten-year game to exit code 0 with the terminal as it was, and SIGTERM at the
move prompt ending cleanly."""
import signal
import sys
import unittest

from caller import Caller

PROGRAM = None


class LocalGame(unittest.TestCase):
    def setUp(self):
        self.caller = Caller(PROGRAM)

    def tearDown(self):
        self.caller.close()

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
                c.wait_for("Enter move >")
            c.type("n")
            c.wait_for("in yield payments this year.")
            c.type(" ")
        c.wait_for("Enter move >")
        self.assertIn("final", c.text())
        c.type("q")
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
