"""The built program as a Linux BBS runs a native door: on a pseudo-terminal
left in cooked mode, which is also its controlling terminal, with a drop file
naming COM1. A whole game from the display-mode menu to the goodbye, with
the pty's settings as they were; a goodbye and a run-time I/O error's line
read late, which the program waits for, and many ends whose last bytes were
read at once, which cost no wait; WWIV's ways with DOOR32.SYS (its live socket named while it
relays the caller through the pty, seconds on line 9); and the caller
hanging up (the pty's far end closed, or SIGHUP) at the menu, the move
prompt, a buy question, in the pager and at the Hall of Fame's name prompt:
each time the program is gone at once with exit code 0, nothing left
running, the Hall of Fame file whole, and PCBoard.Sys rewritten for the BBS
when the session read it with /P. Each run has a directory of its own for
the program, its documents and the drop file."""
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import termios
import time
import unittest

import bbs
from caller import EMULATOR, Caller

PROGRAM = None

# How long the program may take to be gone once the caller hung up.
GONE_WITHIN = 1.0
# How long an end may take once its last bytes were read at once (the wait
# for a reader that never reads is two seconds).
ENDS_WITHIN = 1.0
RUNS = 12
SHORT_SCREEN = "Please press almost any key to return to your BBS."


class BbsDoor(unittest.TestCase):
    def setUp(self):
        self.dir, self.program = bbs.program_dir(PROGRAM, "tarv-bbs-")
        self.node = os.path.join(self.dir, "node1")
        os.mkdir(self.node)
        self.caller = None

    def tearDown(self):
        if self.caller:
            self.caller.close()
        shutil.rmtree(self.dir, ignore_errors=True)

    def start(self, args):
        self.caller = Caller(self.program, args=args, env={"DVKBOARD": ""}, cwd=self.dir)
        return self.caller

    def hof_intact(self):
        path = os.path.join(self.dir, "TARV.HOF")
        if os.path.exists(path):
            self.assertEqual(os.path.getsize(path), bbs.HOF_SIZE)

    def test_whole_game_on_a_cooked_pty(self):
        bbs.write(os.path.join(self.node, "DOOR.SYS"), bbs.door_sys("COM1:", "JOHN SMITH", 45))
        c = self.start(["/S:" + self.node, "/A"])
        # The terminal as the BBS left it: echo, line editing, CR/LF
        # translation both ways.
        iflag, oflag, _, lflag = c.settings_before[:4]
        self.assertTrue(lflag & termios.ECHO and lflag & termios.ICANON)
        self.assertTrue(iflag & termios.ICRNL and oflag & termios.OPOST and oflag & termios.ONLCR)

        hall = bbs.play_game(c, replay=True)
        self.assertEqual(c.wait_exit(), 0)
        self.assertEqual(c.settings_now(), c.settings_before)
        # The name the drop file gave is the new entry's.
        self.assertIn("JOHN SMITH", bbs.hall_names(hall))
        self.assertEqual(os.path.getsize(os.path.join(self.dir, "TARV.HOF")), bbs.HOF_SIZE)
        # Standard I/O is the caller's: no local screen of the sysop's (no
        # alternate screen, no status line) went to it.
        self.assertNotIn(b"\x1b[?1049h", bytes(c.raw))
        self.assertNotIn(b"[F2]", bytes(c.raw))
        self.assertTrue(bbs.group_gone(c.proc.pid))

    def test_slow_reader_gets_the_whole_goodbye_before_the_end(self):
        # A BBS stops copying the pty once it has reaped the door: the door
        # waits, on a normal end, until the goodbye was read.
        bbs.write(os.path.join(self.node, "DOOR.SYS"), bbs.door_sys("COM1:", "JOHN SMITH", 45))
        c = self.start(["/S:" + self.node])
        bbs.play_game(c, leave=False)
        c.type(" ")
        # Half a second in which nobody reads: the program is still there.
        with self.assertRaises(subprocess.TimeoutExpired):
            c.proc.wait(timeout=0.5)
        c.wait_for(bbs.GOODBYE)
        self.assertEqual(c.wait_exit(timeout=3.0), 0)
        self.assertEqual(c.settings_now(), c.settings_before)

    def unreadable_instructions(self):
        """TARVOL.INS as a file whose reading fails: the I of the title
        screen ends the program with a run-time I/O error. Returns the
        error line."""
        path = os.path.join(self.dir, "TARVOL.INS")
        os.remove(path)
        os.symlink("/proc/self/mem", path)  # reading its first byte is EIO
        return f"Runtime I/O error 100 on {path}".encode()

    @unittest.skipIf(EMULATOR, "under an emulator the door is so slow after the end's last "
                     "write that the reader mostly reads before the door's next step, which "
                     "no door can tell from the write's own wake-up: those ends wait")
    def test_a_reader_that_took_everything_costs_the_end_no_wait(self):
        # The BBS reads the pty at once, often before the door has begun to
        # wait for its last bytes: that read counts all the same, and the end
        # follows at once. Normal ends (a screen too short for the game) and
        # run-time I/O error ends (the instructions unreadable), many of each.
        # A reader woken by a write can take the processor from the door
        # before the door's next system call, on a busy machine: its read is
        # then taken for the write's own and that end waits the two seconds.
        # That costs time, never bytes. A door that missed such reads would
        # wait at every end; some of the ends must be quick.
        error_line = self.unreadable_instructions()
        slow = []
        for end in ("normal", "error"):
            lines = 20 if end == "normal" else 25
            bbs.write(os.path.join(self.node, "DOOR.SYS"),
                      bbs.door_sys("COM1:", "JOHN SMITH", 45, screen_lines=lines))
            for run in range(RUNS):
                with self.subTest(end=end, run=run):
                    c = self.start(["/S:" + self.node])
                    if end == "normal":
                        c.wait_for(SHORT_SCREEN)
                    else:
                        c.wait_for(bbs.MENU)
                        c.type("1")
                        c.wait_for(bbs.BEGIN)
                    pressed = time.monotonic()
                    c.type("i")
                    code = c.wait_exit(timeout=5.0)
                    took = time.monotonic() - pressed
                    if took >= ENDS_WITHIN:
                        slow.append((end, round(took, 2)))
                    if end == "normal":
                        self.assertEqual(code, 0)
                        self.assertIn("Please wait... returning to the BBS.", c.text())
                    else:
                        self.assertEqual(code, 100)
                        self.assertIn(error_line, bytes(c.raw))
                    c.close()
        for end in ("normal", "error"):
            self.assertLessEqual(sum(1 for e, _ in slow if e == end), RUNS - 2,
                                 f"ends that waited: {slow}")
        self.assertLessEqual(len(slow), 2 * RUNS * 3 // 4, f"ends that waited: {slow}")

    def test_slow_reader_gets_the_run_time_error_line_before_the_end(self):
        # The run-time I/O error line goes to the standard error, here the
        # caller's pty: it is among what the end waits to see read.
        error_line = self.unreadable_instructions()
        bbs.write(os.path.join(self.node, "DOOR.SYS"), bbs.door_sys("COM1:", "JOHN SMITH", 45))
        c = self.start(["/S:" + self.node])
        c.wait_for(bbs.MENU)
        c.type("1")
        c.wait_for(bbs.BEGIN)
        c.type("i")
        with self.assertRaises(subprocess.TimeoutExpired):
            c.proc.wait(timeout=0.5)
        # A reader that looks now and then, and stops once it has reaped the
        # door (as WWIV stops copying the pty).
        while True:
            c.pump(0, linger=0)
            try:
                code = c.proc.wait(timeout=0.3)
                break
            except subprocess.TimeoutExpired:
                pass
        self.assertEqual(code, 100)
        self.assertIn(error_line, bytes(c.raw))

    @unittest.skipIf(EMULATOR, "qemu-user 7.2 answers tcgetsid with a wrong number, so the "
                     "door cannot tell the terminal made for it; and the wrapper shell is "
                     "this machine's")
    def test_live_standard_input_wins_over_the_socket_named(self):
        # WWIV's STDIO mode: the caller on the pty, and the caller's live
        # socket, which WWIV itself reads, named on line 2 and left open in
        # the door. The door serves the pty and never touches the socket,
        # whether it leads the pty's session itself or the shell that starts
        # it (without exec) does.
        door = [self.program, "/J:" + self.node]
        for leader, argv in (("the door", door),
                             ("its wrapper shell", ["/bin/sh", "-c", '"$@"; exit $?', "sh",
                                                    *door])):
            with self.subTest(leader=leader):
                ours, theirs = socket.socketpair()
                self.addCleanup(ours.close)
                self.addCleanup(theirs.close)
                bbs.write(os.path.join(self.node, "DOOR32.SYS"),
                          bbs.door32_sys(0, theirs.fileno(), "John Smith", "Jsmith", 45,
                                         "WWIV 5.9.0"))
                ours.sendall(b"qq")  # keys that are the BBS's, not the door's
                c = Caller(argv[0], args=argv[1:], env={"DVKBOARD": ""}, cwd=self.dir,
                           pass_fds=(theirs.fileno(),))
                self.caller = c
                hall = bbs.play_game(c)
                self.assertEqual(c.wait_exit(), 0)
                self.assertIn("Jsmith", bbs.hall_names(hall))
                self.assertEqual(theirs.recv(16, socket.MSG_DONTWAIT | socket.MSG_PEEK), b"qq")
                with self.assertRaises(BlockingIOError):
                    ours.recv(16, socket.MSG_DONTWAIT)  # nothing was sent there either
                c.close()

    def test_wwiv_writes_seconds_on_line_9(self):
        # 480 seconds: 8 minutes, not the 90 that 480 minutes would give.
        bbs.write(os.path.join(self.node, "DOOR32.SYS"),
                  bbs.door32_sys(0, -1, "John Smith", "Jsmith", 480, "WWIV 5.9.0"))
        c = self.start(["/J:" + self.node])
        bbs.to_move_prompt(c)
        c.type("t")
        c.wait_for(" minutes remaining.")
        shown = re.search(r"You have less than (\d+) minutes remaining\.", c.text())
        self.assertIsNotNone(shown, c.text())
        self.assertIn(shown.group(1), ("8", "9"))  # 9 while no tick of the 8th went by

    def test_control_bytes_in_the_callers_name_reach_no_screen(self):
        # A name that would clear the screen, reset the terminal, ring the
        # bell and end a C string, as a broken or hostile drop file gives it.
        name = "JOHN\x1b[2J\x1bc\x07\x00X"
        bbs.write(os.path.join(self.node, "DOOR.SYS"), bbs.door_sys("COM1:", name, 45))
        c = self.start(["/S:" + self.node])
        hall = bbs.play_game(c)
        self.assertEqual(c.wait_exit(), 0)
        # The terminal emulator drew the Hall of Fame whole, the name with
        # its control bytes shown as "?", and nothing else of them arrived.
        self.assertIn("Tarvoline Hall Of Fame", hall)
        self.assertIn("JOHN?[2J?c??X", bbs.hall_names(hall))
        raw = bytes(c.raw)
        for harmful in (b"JOHN\x1b", b"\x1bc", b"\x07", b"\x00"):
            self.assertNotIn(harmful, raw)
        # Nor is the name stored or written with them.
        record = bbs.read(os.path.join(self.dir, "TARV.HOF"))
        self.assertEqual(bbs.hof_entries(record)[0][0], b"JOHN?[2J?c??X")
        bulletin = bbs.read(os.path.join(self.dir, "TARVHOF.TXT"))
        self.assertIn(b"JOHN?[2J?c??X", bulletin)
        self.assertEqual([b for b in bulletin if b < 0x20 and b not in b"\r\n"], [])

    # --- the caller hangs up ------------------------------------------------

    def reach(self, c, where):
        """Takes the caller to `where` in a session read from PCBoard.Sys."""
        c.wait_for(bbs.MENU)
        if where == "menu":
            return
        c.type("1")
        c.wait_for(bbs.BEGIN)
        if where == "pager":
            c.type("i")
            c.wait_for("T A R V O L I N E")
            c.wait_for(bbs.PAUSE)
            return
        c.type(" ")
        c.wait_for(bbs.MOVE)
        if where == "move":
            return
        c.type("b")
        c.wait_for("Please choose which company")
        c.type("3")
        c.wait_for("Buy how many shares of")
        c.type("1")  # half-way through the amount

    def hang_up(self, c, how):
        if how == "close":
            os.close(c.master)
            c.master = -1  # closed once only, whatever takes its number next
        else:
            c.signal(signal.SIGHUP)

    def assert_gone(self, c, how):
        try:
            code = c.proc.wait(timeout=GONE_WITHIN)
        except subprocess.TimeoutExpired:
            self.fail("the program was still running after the caller hung up")
        self.assertEqual(code, 0)
        self.assertTrue(bbs.group_gone(c.proc.pid))
        if how == "sighup":
            # The far end is still open: the terminal was given back as found.
            self.assertEqual(c.settings_now(), c.settings_before)
        self.hof_intact()

    def test_hang_up_rewrites_pcboard_sys(self):
        record = bbs.pcboard_sys("JOHN SMITH", 45)
        path = os.path.join(self.node, "PCBOARD.SYS")
        for where in ("menu", "move", "buy", "pager"):
            for how in ("close", "sighup"):
                with self.subTest(where=where, how=how):
                    bbs.write(path, record)
                    c = self.start(["/P:" + self.node])
                    self.reach(c, where)
                    self.hang_up(c, how)
                    self.assert_gone(c, how)
                    self.assertEqual(bbs.read(path), bbs.blanked(record))
                    self.assertEqual(sorted(os.listdir(self.node)), ["PCBOARD.SYS"])
                    c.close()

    def test_hang_up_at_the_hall_of_fame_name_prompt(self):
        # DOOR32.SYS without any name on standard I/O: a result that enters
        # the Hall of Fame asks for one.
        bbs.write(os.path.join(self.node, "DOOR32.SYS"), bbs.door32_sys(2, -1, "", "", 45))
        for how in ("close", "sighup"):
            with self.subTest(how=how):
                if os.path.exists(os.path.join(self.dir, "TARV.HOF")):
                    os.remove(os.path.join(self.dir, "TARV.HOF"))
                c = self.start(["/J:" + self.node])
                bbs.to_move_prompt(c)
                for _ in range(10):
                    c.wait_for(bbs.MOVE)
                    c.type("n")
                    c.wait_for(bbs.YEAR_END)
                    c.type(" ")
                c.wait_for(bbs.MOVE)
                c.type("q")
                c.wait_for(bbs.NAME_PROMPT)
                c.type("Half a na")
                self.hang_up(c, how)
                self.assert_gone(c, how)
                c.close()

    def test_hang_up_without_write_back_leaves_door_sys(self):
        # Only PCBoard.Sys read with /P is written back.
        data = bbs.door_sys("COM1:", "JOHN SMITH", 45)
        path = os.path.join(self.node, "DOOR.SYS")
        bbs.write(path, data)
        c = self.start(["/S:" + self.node])
        self.reach(c, "move")
        self.hang_up(c, "close")
        self.assert_gone(c, "close")
        self.assertEqual(bbs.read(path), data)


if __name__ == "__main__":
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
