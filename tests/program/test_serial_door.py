"""The built program on a serial line, as it was built for: the built-in
driver (F-) on the device DVKCOM1 names (a pseudo-terminal here, which has no
modem lines, hence /K), the sysop's terminal being the program's own. The
caller plays a whole game on the line while the sysop's console mirrors it
with the status line on row 25, and F2 there changes what the status line
shows; at the end the line's settings are as the BBS left them (HUPCL
cleared, so the call stays up) and the sysop's terminal is given back.
/I:3:02F8 after a DOOR.SYS naming COM1 serves COM2's device. The
sysop's terminal hanging up or going while a caller plays is not the
caller's hang-up: the program ends with the line up and PCBoard.Sys as it
was. And a device that cannot be opened: fatal error 32, with the reason on
the standard error after the error screen."""
import os
import select
import shutil
import signal
import subprocess
import sys
import termios
import unittest

import bbs
from caller import Caller

PROGRAM = None

F2 = "\x1bOQ"
F10 = "\x1b[21~"
GONE_WITHIN = 1.0  # how long the program may take to end once the sysop's terminal went


class SerialDoor(unittest.TestCase):
    def setUp(self):
        self.dir, self.program = bbs.program_dir(PROGRAM, "tarv-serial-")
        self.node = os.path.join(self.dir, "node1")
        os.mkdir(self.node)
        bbs.write(os.path.join(self.node, "DOOR.SYS"), bbs.door_sys("COM1:", "JOHN SMITH", 45))
        self.sysop = None
        self.line = None
        self.fds = []

    def tearDown(self):
        if self.line:
            self.line.close()
        if self.sysop:
            self.sysop.close()
        for fd in self.fds:
            try:
                os.close(fd)
            except OSError:
                pass
        shutil.rmtree(self.dir, ignore_errors=True)

    def test_game_on_the_built_in_driver(self):
        master, slave, device = bbs.open_line_pty()
        self.fds.append(slave)
        line_before = termios.tcgetattr(slave)
        line_before[2] |= termios.HUPCL  # as a serial port usually comes
        termios.tcsetattr(slave, termios.TCSANOW, line_before)

        self.sysop = Caller(self.program, args=["/S:" + self.node, "/K", "F-"],
                            env={"DVKBOARD": "", "DVKCOM1": device}, cwd=self.dir)
        self.line = line = bbs.Peer(master, self.sysop.proc, also=[self.sysop])
        sysop = self.sysop

        line.wait_for(bbs.MENU)
        sysop.wait_for(bbs.MENU)
        line.type("1")
        line.wait_for(bbs.BEGIN)
        sysop.wait_for(bbs.BEGIN)
        status = sysop.screen.display[24]
        self.assertTrue(status.startswith("[F2] toggle JOHN SMITH"), status)
        self.assertIn("Time:   43.0", status)
        self.assertNotIn("[F2]", line.text())  # the caller never sees it
        line.type(" ")
        line.wait_for(bbs.MOVE)
        sysop.wait_for(bbs.MOVE)

        # The sysop's F2: the sysop keys, then the driver in use.
        sysop.type(F2)
        sysop.wait_for("[F9] hang up")
        sysop.type(F2)
        sysop.wait_for("Internal Comm Active")
        self.assertTrue(sysop.screen.display[24].rstrip().endswith(" Internal Comm Active"))

        # The rest of the game from the move prompt, keys from the caller.
        # play_game starts at the menu: the menu and title are passed already,
        # so the years are played here.
        for year in range(10):
            line.wait_for(bbs.MOVE)
            line.type("n")
            line.wait_for(bbs.YEAR_END)
            sysop.wait_for(bbs.YEAR_END)
            line.type(" ")
        line.wait_for(bbs.MOVE)
        line.type("q")
        line.wait_for(bbs.TO_HALL)
        line.type(" ")
        line.wait_for(bbs.HALL)
        sysop.wait_for(bbs.HALL)
        self.assertIn("JOHN SMITH", bbs.hall_names(line.text()))
        line.wait_for(bbs.LEAVE)
        line.type(" ")
        line.wait_for(bbs.GOODBYE)
        self.assertEqual(sysop.wait_exit(), 0)

        # The line as found, except that HUPCL stays cleared: closing the
        # device must not drop the call the BBS takes back.
        after = termios.tcgetattr(slave)
        self.assertEqual(after[2] & termios.HUPCL, 0)
        expected = list(line_before)
        expected[2] &= ~termios.HUPCL
        self.assertEqual(after, expected)
        self.assertEqual(sysop.settings_now(), sysop.settings_before)
        self.assertTrue(bbs.group_gone(sysop.proc.pid))

    def test_base_address_picks_the_port_and_its_device(self):
        # /I:3:02F8 after the drop file: 02F8h is COM2, whose DVKCOM2 is the
        # caller's line, though DOOR.SYS names COM1 (DVKCOM1 a device of its
        # own, which the door never touches).
        master, slave, device = bbs.open_line_pty()
        com1_master, com1_slave, com1_device = bbs.open_line_pty()
        self.fds += [slave, com1_master, com1_slave]
        line_before = termios.tcgetattr(slave)
        com1_before = termios.tcgetattr(com1_slave)
        self.sysop = Caller(self.program, args=["/S:" + self.node, "/I:3:02F8"],
                            env={"DVKBOARD": "", "DVKCOM1": com1_device, "DVKCOM2": device},
                            cwd=self.dir)
        self.line = line = bbs.Peer(master, self.sysop.proc, also=[self.sysop])
        sysop = self.sysop
        bbs.to_move_prompt(line, sysop)
        sysop.type(F2)
        sysop.type(F2)
        sysop.wait_for("Internal Comm Active")
        sysop.type(F10)
        line.wait_for("The SysOp has terminated this program.")
        self.assertEqual(sysop.wait_exit(), 0)
        expected = list(line_before)
        expected[2] &= ~termios.HUPCL
        self.assertEqual(termios.tcgetattr(slave), expected)
        self.assertEqual(termios.tcgetattr(com1_slave), com1_before)
        r, _, _ = select.select([com1_master], [], [], 0)
        self.assertEqual(r, [])  # not a byte went to COM1
        self.assertTrue(bbs.group_gone(sysop.proc.pid))

    def test_sysop_terminal_gone_is_not_the_callers_hang_up(self):
        # The sysop's terminal hangs up (SIGHUP) or goes altogether (its far
        # end closed) while a caller from PCBoard.Sys plays on the serial
        # line: the program ends, the caller's line stays up as the BBS left
        # it, and nothing tells the BBS the caller was lost.
        record = bbs.pcboard_sys("JOHN SMITH", 45)
        path = os.path.join(self.node, "PCBOARD.SYS")
        for how in ("sighup", "close"):
            with self.subTest(how=how):
                bbs.write(path, record)
                master, slave, device = bbs.open_line_pty()
                self.fds += [master, slave]
                line_before = termios.tcgetattr(slave)
                sysop = Caller(self.program, args=["/P:" + self.node, "F-"],
                               env={"DVKBOARD": "", "DVKCOM1": device}, cwd=self.dir)
                line = bbs.Peer(master, sysop.proc, also=[sysop])
                bbs.to_move_prompt(line, sysop)
                if how == "sighup":
                    sysop.signal(signal.SIGHUP)
                else:
                    os.close(sysop.master)
                    sysop.master = -1
                    sysop.closed = True
                try:
                    code = sysop.proc.wait(timeout=GONE_WITHIN)
                except subprocess.TimeoutExpired:
                    self.fail("the program was still running after the sysop's terminal went")
                self.assertEqual(code, 0)
                self.assertEqual(bbs.read(path), record)
                self.assertEqual(sorted(os.listdir(self.node)), ["DOOR.SYS", "PCBOARD.SYS"])
                expected = list(line_before)
                expected[2] &= ~termios.HUPCL
                self.assertEqual(termios.tcgetattr(slave), expected)
                if how == "sighup":
                    sysop.pump(0.05)
                    self.assertNotIn("Carrier Dropped.", sysop.text())
                    self.assertNotIn("Program timeout.", sysop.text())
                    self.assertEqual(sysop.settings_now(), sysop.settings_before)
                self.assertTrue(bbs.group_gone(sysop.proc.pid))
                sysop.close()

    def test_device_that_cannot_be_opened(self):
        device = os.path.join(self.dir, "ttyNONE")
        c = self.sysop = Caller(self.program, args=["/S:" + self.node, "F-"],
                                env={"DVKBOARD": "", "DVKCOM1": device}, cwd=self.dir)
        c.wait_for("ERROR 32")
        self.assertEqual(c.wait_exit(timeout=15.0), 255)
        text = c.text()
        reason = "Cannot open " + device + ": No such file or directory"
        # The reason stays readable on the sysop's terminal, after the screen.
        self.assertIn(reason, text)
        self.assertLess(text.index("Now returning to BBS."), text.index(reason))
        self.assertNotIn(b"\x1b[?1049h", bytes(c.raw))
        self.assertEqual(c.settings_now(), c.settings_before)


if __name__ == "__main__":
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
