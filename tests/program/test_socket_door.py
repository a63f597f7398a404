"""The built program as a BBS runs a socket door: the caller's telnet socket
handed over, its number in DOOR32.SYS (line 1 once 2, once 0 as one BBS
writes it for a live socket), standard input on /dev/null and standard
output a file, which no screen byte reaches. Whole games with telnet
commands mixed into the caller's keys and Enter sent as CR LF and as CR NUL,
the second byte in a read of its own; a whole game over Synchronet's plain
socket, where 255 is a byte like any other; whole games with standard input
(and with standard input, output and error) closed instead; a whole game
with a BBS's own terminal handed down as standard I/O beside the socket,
which gets not a byte; and the caller's socket closed at the move prompt.
Each run has a directory of its own."""
import fcntl
import os
import pty
import shutil
import socket
import subprocess
import sys
import termios
import unittest

import bbs
from caller import Screen, command

PROGRAM = None

GONE_WITHIN = 1.0  # how long the program may take to go once the caller is gone


class SocketDoor(unittest.TestCase):
    def setUp(self):
        self.dir, self.program = bbs.program_dir(PROGRAM, "tarv-socket-")
        self.node = os.path.join(self.dir, "node1")
        os.mkdir(self.node)
        self.caller = None

    def tearDown(self):
        if self.caller:
            self.caller.close()
        shutil.rmtree(self.dir, ignore_errors=True)

    def start(self, kind, real_name, alias, bbs_name="Test BBS 1.0", closed=()):
        ours, theirs = socket.socketpair()
        bbs.write(os.path.join(self.node, "DOOR32.SYS"),
                  bbs.door32_sys(kind, theirs.fileno(), real_name, alias, 45, bbs_name))
        # Standard output is a file, as under a BBS that logs a door's output.
        self.stdout = os.path.join(self.dir, "stdout.txt")
        proc, self.stderr = bbs.run_socket_door(self.program, self.dir, theirs,
                                                ["/J:" + self.node], out_path=self.stdout,
                                                closed=closed)
        theirs.close()  # the program holds the only other end now
        self.caller = bbs.Peer(ours.detach(), proc)
        return self.caller

    def assert_clean_end(self, c):
        self.assertEqual(c.wait_exit(), 0)
        self.assertTrue(bbs.group_gone(c.proc.pid))
        self.assertEqual(bbs.read(self.stderr), b"")
        # No local screen where there is no terminal: not a byte of it in the
        # file that standard output is.
        self.assertEqual(bbs.read(self.stdout), b"")
        # No telnet command and no half of an Enter ever reached the game as
        # a key: a key it does not know rings the bell.
        self.assertNotIn(b"\x07", bytes(c.raw))
        self.assertEqual(os.path.getsize(os.path.join(self.dir, "TARV.HOF")), bbs.HOF_SIZE)

    def test_game_over_a_telnet_socket_with_cr_lf(self):
        c = self.start(2, "John Smith", "Jsmith")
        c.wait_for(bbs.MENU)
        hall = bbs.play_game(c, enter=b"\r", after_enter=b"\n", telnet=bbs.TELNET)
        self.assert_clean_end(c)
        self.assertIn("Jsmith", bbs.hall_names(hall))  # the alias, not the real name

    def test_game_over_a_socket_the_file_calls_local_with_cr_nul(self):
        # Line 1 says 0 (local) while the socket is live: the socket is the
        # line all the same. The file names nobody, so the Hall of Fame asks,
        # and the name typed has telnet commands inside it.
        c = self.start(0, "", "")
        hall = bbs.play_game(c, enter=b"\r", after_enter=b"\0", telnet=bbs.TELNET,
                             name=b"Te" + bbs.TELNET + b"ster\r\0")
        self.assert_clean_end(c)
        self.assertIn("Tester", bbs.hall_names(hall))

    def test_game_over_a_plain_socket_from_synchronet(self):
        # Synchronet's socket carries the caller's bytes decoded, though line
        # 1 says telnet: a 255 typed inside the amount is passed over as any
        # other key the amount does not take, and the key after it counts (12
        # shares, not 1); a 255 in the caller's name goes out as it is.
        c = self.start(2, "John Smith", "J\xffsmith", "Synchronet BBS for Linux  Version 3.22a")
        bbs.play_game(c, amount=b"1\xff2", cash_after="$8800")
        self.assert_clean_end(c)
        self.assertIn(b"J\xffsmith", bytes(c.raw))

    def test_game_over_a_socket_with_standard_descriptors_closed(self):
        # A BBS that hands over the socket and closes standard input (or all
        # of 0, 1 and 2): the socket is the line, and no descriptor the door
        # makes for itself is ever taken for the caller's standard input.
        for closed in ((0,), (0, 1, 2)):
            with self.subTest(closed=closed):
                c = self.start(2, "John Smith", "Jsmith", closed=closed)
                self.addCleanup(c.close)
                hall = bbs.play_game(c)
                self.assert_clean_end(c)
                self.assertIn("Jsmith", bbs.hall_names(hall))

    def test_a_bbs_console_handed_down_never_takes_the_caller(self):
        # A BBS started in the sysop's terminal window hands its own console
        # down to a socket door as standard input, output and error: the
        # terminal is the controlling terminal of a session led further up
        # (here a shell that starts the BBS, which starts the door), and the
        # caller's live socket is named beside it. The socket is the line;
        # the console gets not a byte of the game (no local screen), and its
        # settings are never touched.
        # The same with standard input on /dev/null and the console on
        # standard output and error alone: still no local screen on it.
        for input_on_console in (True, False):
            with self.subTest(input_on_console=input_on_console):
                self.play_beside_a_handed_down_console(input_on_console)

    def play_beside_a_handed_down_console(self, input_on_console):
        ours, theirs = socket.socketpair()
        bbs.write(os.path.join(self.node, "DOOR32.SYS"),
                  bbs.door32_sys(0, theirs.fileno(), "John Smith", "Jsmith", 45, "WWIV 5.9.0"))
        master, slave = pty.openpty()
        self.addCleanup(os.close, master)
        self.addCleanup(os.close, slave)
        found = termios.tcgetattr(slave)
        # Neither shell execs what it runs: the door's parent is the "BBS",
        # and the session's leader is the shell above it.
        keep = '"$@"; exit $?'
        env = dict(os.environ, DVKBOARD="")
        # The session's leader takes the console as its controlling terminal
        # whichever descriptor its input is.
        console_fd = 1 if not input_on_console else 0
        proc = subprocess.Popen(
            ["/bin/sh", "-c", keep, "sh", "/bin/sh", "-c", keep, "sh",
             *command(self.program, "/J:" + self.node)],
            stdin=slave if input_on_console else subprocess.DEVNULL, stdout=slave,
            stderr=slave, pass_fds=(theirs.fileno(),), start_new_session=True, env=env,
            cwd=self.dir, preexec_fn=lambda: fcntl.ioctl(console_fd, termios.TIOCSCTTY, 0))
        theirs.close()
        console = Screen(master)
        c = self.caller = bbs.Peer(ours.detach(), proc, also=[console])
        c.wait_for(bbs.MENU)
        self.assertEqual(termios.tcgetattr(slave), found)
        hall = bbs.play_game(c)
        self.assertEqual(c.wait_exit(), 0)
        self.assertIn("Jsmith", bbs.hall_names(hall))
        console.pump(0.1)
        self.assertEqual(bytes(console.raw), b"")
        self.assertEqual(termios.tcgetattr(slave), found)
        c.close()
        self.caller = None

    def test_caller_gone_at_the_move_prompt(self):
        c = self.start(2, "John Smith", "Jsmith")
        bbs.to_move_prompt(c)
        c.hang_up()
        try:
            code = c.proc.wait(timeout=GONE_WITHIN)
        except subprocess.TimeoutExpired:
            self.fail("the program was still running after the caller's socket closed")
        self.assertEqual(code, 0)
        self.assertTrue(bbs.group_gone(c.proc.pid))
        hof = os.path.join(self.dir, "TARV.HOF")
        if os.path.exists(hof):
            self.assertEqual(os.path.getsize(hof), bbs.HOF_SIZE)


if __name__ == "__main__":
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
