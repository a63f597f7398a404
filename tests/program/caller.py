"""A scripted caller for whole-program tests: runs the built program on a
pseudo-terminal, reads what it draws through a terminal emulator (pyte), and
types keys at it."""
import os
import pty
import select
import shlex
import signal
import subprocess
import termios
import time

import pyte

# The emulator a build for another machine runs its program under (qemu-user
# for an ARM build), from TARV_EMULATOR; nothing for a build for this one.
EMULATOR = shlex.split(os.environ.get("TARV_EMULATOR", ""))


def command(program, *args):
    """The command line that starts `program` with `args` on this machine."""
    return [*EMULATOR, program, *args]


class Screen:
    """What the caller's terminal shows of the bytes read from `fd`, drawn by
    a terminal emulator, and keys written back to `fd`. `proc` is the program
    (or None), whose end stops a wait."""

    def __init__(self, fd, proc=None, rows=25, columns=80):
        self.fd = fd
        self.proc = proc
        self.screen = pyte.Screen(columns, rows)
        self.stream = pyte.ByteStream(self.screen)
        self.raw = bytearray()
        self.closed = False

    def pump(self, timeout=0.05, linger=0.01):
        """Reads whatever the program has drawn within `timeout` seconds, and
        after each read whatever more comes within `linger` seconds (0: only
        what is there already)."""
        got = False
        while not self.closed:
            r, _, _ = select.select([self.fd], [], [], timeout)
            if not r:
                break
            try:
                data = os.read(self.fd, 65536)
            except OSError:
                break
            if not data:
                break
            self.raw += data
            self.stream.feed(data)
            got = True
            timeout = linger
        return got

    def text(self):
        return "\n".join(self.screen.display)

    def wait_for(self, needle, timeout=10.0):
        """Waits until `needle` is on the screen; fails the test otherwise."""
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if needle in self.text():
                return
            self.pump(0.05)
            if self.proc is not None and self.proc.poll() is not None:
                self.pump(0.05)
                if needle in self.text():
                    return
                break
        raise AssertionError(f"never saw {needle!r}; screen:\n{self.text()}")

    def type(self, keys):
        os.write(self.fd, keys.encode("latin-1") if isinstance(keys, str) else keys)

    def wait_exit(self, timeout=10.0):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            self.pump(0.02)
            code = self.proc.poll()
            if code is not None:
                self.pump(0.02)
                return code
        raise AssertionError("the program did not end")


class Caller(Screen):
    """The program on a pseudo-terminal of its own, as its controlling
    terminal: the caller (or local player) at the master side. `pass_fds`
    are descriptors it inherits besides (a socket a BBS leaves open); it runs
    as `user` (a uid) when given, under `umask` when given."""

    def __init__(self, program, args=(), rows=25, columns=80, env=None, cwd=None, pass_fds=(),
                 user=None, umask=-1):
        self.master, self.slave = pty.openpty()
        # A fixed window size, as a terminal would report it.
        import fcntl
        import struct
        fcntl.ioctl(self.slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
        self.settings_before = termios.tcgetattr(self.slave)
        full_env = dict(os.environ)
        full_env.update({"TERM": "xterm", "LANG": "C.UTF-8"})
        if env:
            full_env.update(env)
        self.proc = subprocess.Popen(
            command(program, *args), stdin=self.slave, stdout=self.slave, stderr=self.slave,
            start_new_session=True, env=full_env, cwd=cwd, pass_fds=pass_fds, user=user,
            umask=umask, preexec_fn=lambda: __import__("fcntl").ioctl(0, termios.TIOCSCTTY, 0))
        Screen.__init__(self, self.master, self.proc, rows, columns)

    def signal(self, signo):
        self.proc.send_signal(signo)

    def settings_now(self):
        return termios.tcgetattr(self.slave)

    def close(self):
        if self.proc.poll() is None:
            os.killpg(self.proc.pid, signal.SIGKILL)
            self.proc.wait()
        for fd in (self.master, self.slave):
            try:
                os.close(fd)
            except OSError:
                pass
