"""The built program's first screens on a pty, played locally: the
display-mode menu with its local choices, the title, the board; Q at the
menu leaving at once; and the board's name from DVKBOARD in the goodbye
lines. Each test runs a copy of the program in a directory of its own, where
its Hall of Fame file goes."""
import os
import shutil
import sys
import tempfile
import unittest

from caller import Caller

PROGRAM = None

MENU = "Before we get started, please pick a display mode:"
TITLE = "Tarvoline version 1.07."


def program_copy(directory):
    """The program and its documents copied into `directory`."""
    source = os.path.dirname(PROGRAM)
    for name in ("TARVOL.INS", "TARVOL.PRO"):
        shutil.copy(os.path.join(source, name), directory)
    target = os.path.join(directory, os.path.basename(PROGRAM))
    shutil.copy(PROGRAM, target)
    return target


class Entry(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="tarv-entry-")
        self.program = program_copy(self.dir)
        self.caller = None

    def tearDown(self):
        if self.caller:
            self.caller.close()
        shutil.rmtree(self.dir, ignore_errors=True)

    def start(self, board=""):
        self.caller = Caller(self.program, env={"DVKBOARD": board}, cwd=self.dir)
        return self.caller

    def test_menu_offers_the_local_choices(self):
        c = self.start()
        c.wait_for('"M" Direct Video Monochrome')
        lines = [line.rstrip() for line in c.screen.display]
        start = lines.index(MENU)
        self.assertEqual(lines[start + 2:start + 7], [
            '       "Q" None - Exit game now',
            '       "1" ANSI Color',
            '       "2" ANSI Monochrome',
            '       "C" Direct Video Color',
            '       "M" Direct Video Monochrome',
        ])

    def test_each_choice_leads_through_the_title_to_the_board(self):
        # 1 and 2 turn the local console to ANSI written to the standard
        # output; c and m keep the direct-video screen.
        for key in ("1", "2", "c", "m"):
            with self.subTest(key=key):
                c = self.start()
                c.wait_for(MENU)
                c.type("x")  # not a choice: nothing happens
                c.type(key)
                c.wait_for(TITLE)
                if key in "12":
                    # The title clears the thanks at once; the ANSI stream
                    # still holds them (direct video may never draw them).
                    self.assertIn(b"Thank you.  Please enjoy the game.", bytes(c.raw))
                c.wait_for('Press "I" for instructions, or almost any other key to begin.')
                self.assertIn("Drovik version 2.06.", c.text())
                c.type(" ")
                c.wait_for("Enter move >")
                self.assertIn("Tarvoline Big Board", c.text())
                c.close()

    def test_quit_at_the_menu_ends_at_once(self):
        for key in ("Q", "q"):
            with self.subTest(key=key):
                c = self.start()
                c.wait_for(MENU)
                c.type(key)
                self.assertEqual(c.wait_exit(timeout=5.0), 0)
                self.assertEqual(c.settings_now(), c.settings_before)
                self.assertNotIn(TITLE.encode(), bytes(c.raw))
                c.close()

    def test_goodbye_names_the_board(self):
        # A game quit in its first year goes straight on to the end of game.
        for board, goodbye in (("Harbour Lights BBS", "Returning to Harbour Lights BBS."),
                               ("", "Returning to the BBS.")):
            with self.subTest(board=board):
                c = self.start(board)
                c.wait_for(MENU)
                c.type("1")
                c.wait_for(TITLE)
                c.type(" ")
                c.wait_for("Enter move >")
                c.type("q")
                c.wait_for("[Y/N]")
                c.type("y")
                c.wait_for("yield payments this year.")
                c.type(" ")
                c.wait_for("Press almost any key to see the Hall of Fame.")
                c.type(" ")
                c.wait_for("Hall Of Fame")
                c.wait_for("Press almost any key to return to")
                c.type(" ")
                c.wait_for(goodbye)
                self.assertEqual(c.wait_exit(), 0)
                self.assertEqual(c.settings_now(), c.settings_before)
                c.close()


if __name__ == "__main__":
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
