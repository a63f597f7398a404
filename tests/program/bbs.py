"""What a BBS does around a door, for whole-program tests: a directory of
the program's own with its documents, the drop files the BBS writes, the
caller on a socket handed over or on a second pseudo-terminal standing for
a serial line, and the scripted caller's way through a whole game. Every
wait is bounded."""
import os
import pty
import shutil
import struct
import subprocess
import tempfile
import time

from caller import Screen, command


MENU = "Before we get started, please pick a display mode:"
TITLE = "Tarvoline version 1.07."
BEGIN = 'Press "I" for instructions, or almost any other key to begin.'
MOVE = "Enter move >"
YEAR_END = "in yield payments this year."
NAME_PROMPT = "please enter your name:"
TO_HALL = "Press almost any key to see the Hall of Fame."
HALL = "Hall Of Fame"
TO_LEAGUE = "Press almost any key to see the League Hall of Fame."
LEAGUE = "League Hall Of Fame"
REPLAY = "Would you like to play again? [Y/N]"
LEAVE = "Press almost any key to return to"
GOODBYE = "Please wait.  Returning to the BBS."
PAUSE = "Press almost any key to continue."

HOF_SIZE = 1224

# Telnet commands a BBS's telnet server or the caller's client mixes into the
# stream: IAC DO ECHO, IAC WILL SUPPRESS-GO-AHEAD, IAC WONT LINEMODE, a
# terminal-type subnegotiation, IAC NOP.
TELNET = (b"\xff\xfd\x01" b"\xff\xfb\x03" b"\xff\xfc\x22"
          b"\xff\xfa\x18\x00ANSI\xff\xf0" b"\xff\xf1")


def program_dir(program, prefix):
    """A directory of its own with a copy of the program and its documents,
    so that no Hall of Fame file lands next to the build."""
    directory = tempfile.mkdtemp(prefix=prefix)
    source = os.path.dirname(program)
    for name in ("TARVOL.INS", "TARVOL.PRO"):
        shutil.copy(os.path.join(source, name), directory)
    target = os.path.join(directory, os.path.basename(program))
    shutil.copy(program, target)
    return directory, target


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def door_sys(port, name, minutes, screen_lines=25):
    """DOOR.SYS of 52 lines as today's BBSes write it: the port on line 1,
    the caller's name on line 10, minutes left on line 19, the screen length
    on line 21; CR LF line ends."""
    lines = ["0"] * 52
    lines[0] = port
    lines[9] = name
    lines[18] = str(minutes)
    lines[20] = str(screen_lines)
    return "".join(line + "\r\n" for line in lines).encode("latin-1")


def door32_sys(kind, handle, real_name, alias, minutes, bbs_name="Test BBS 1.0"):
    """DOOR32.SYS: line 1 the line's kind, 2 the handle, 4 the BBS's name,
    6 the real name, 7 the alias, 9 the minutes left (as the BBS writes them:
    seconds for some)."""
    lines = [str(kind), str(handle), "38400", bbs_name, "17", real_name, alias, "30",
             str(minutes), "1", "1"]
    return "".join(line + "\r\n" for line in lines).encode("latin-1")


def pcboard_sys(name, minutes, port=b"1"):
    """PCBOARD.SYS of 144 bytes: the flags as "-1"/" 0" texts at the head,
    the caller's name at 84, minutes left at 109 (16 bits, little-endian),
    the port character at 125."""
    r = bytearray(144)
    r[0:23] = b"-1 0-1 0-1-1YA3840038400"[:23]
    r[25:52] = b"JOHN           SECRET      "
    r[56:64] = b"12-16-26"
    r[84:109] = name.encode("latin-1").ljust(25)
    r[109:111] = struct.pack("<h", minutes)
    r[125:126] = port
    r[126:144] = b"\xff" * 18
    return bytes(r)


def blanked(record):
    """PCBoard.Sys after a lost line: the first nine bytes, then blanks."""
    return record[:9] + b" " * (len(record) - 9)


class Peer(Screen):
    """The caller's end of a line that is not the program's terminal (a
    socket, or the master of the pty standing for a serial line): what the
    program sends drawn by a terminal emulator, keys written back."""

    def __init__(self, fd, proc=None, also=()):
        super().__init__(fd, proc)
        # Other ends read while this one waits (the sysop's terminal, which
        # a real terminal always reads: a full pty would hold the program).
        self.also = list(also)

    def pump(self, timeout=0.05):
        for other in self.also:
            other.pump(0)
        return super().pump(timeout)

    def hang_up(self):
        """The caller goes: our end is closed."""
        if not self.closed:
            os.close(self.fd)
            self.closed = True

    def close(self):
        if self.proc is not None and self.proc.poll() is None:
            os.killpg(self.proc.pid, 9)
            self.proc.wait()
        self.hang_up()


def run_socket_door(program, directory, theirs, args, env=None, out_path=None, closed=()):
    """The program started as a BBS starts a socket door: the caller's
    socket `theirs` handed over (its number is in the drop file), standard
    input on /dev/null, standard output there too or, with `out_path`, in
    that file (a BBS's log), no terminal. The descriptors `closed` (of 0, 1
    and 2) are closed instead, as some BBSes leave them. Returns the process
    and the path its standard error goes to."""
    err_path = os.path.join(directory, "stderr.txt")
    full_env = dict(os.environ)
    full_env.update({"DVKBOARD": ""})
    if env:
        full_env.update(env)
    with open(os.devnull, "r+b") as null, open(err_path, "wb") as err, \
            open(out_path or os.devnull, "wb") as out:
        proc = subprocess.Popen(command(program, *args), stdin=null, stdout=out, stderr=err,
                                pass_fds=(theirs.fileno(),), start_new_session=True,
                                env=full_env, cwd=directory,
                                preexec_fn=(lambda: [os.close(fd) for fd in closed]) if closed
                                else None)
    return proc, err_path


def to_move_prompt(c, *also):
    """From the display-mode menu to the first move prompt: ANSI colour, the
    title passed. The screens `also` (the sysop's beside a serial line) have
    the prompt too when it returns."""
    c.wait_for(MENU)
    c.type("1")
    c.wait_for(TITLE)
    c.wait_for(BEGIN)
    c.type(" ")
    c.wait_for(MOVE)
    for other in also:
        other.wait_for(MOVE)


def play_to_hall(c, enter=b"\r", after_enter=b"", name=None, telnet=b"", amount=b"m",
                 cash_after="$0"):
    """A whole game from the display-mode menu to the prompt before the Hall
    of Fame: ANSI colour, the title, a buy in the first year (`amount` shares
    of a company at 100, "m" for as many as the cash buys, ended with `enter`,
    and `after_enter` sent on its own once the program took the line;
    `cash_after` is the cash left), ten years, the end of game with `name`
    typed when it is asked for. `telnet` is mixed into the keys at the move
    prompts."""
    to_move_prompt(c)
    for year in range(10):
        c.wait_for(MOVE)
        if year == 0:
            c.type(telnet + b"b")
            c.wait_for("Please choose which company")
            c.type("3")
            c.wait_for("Buy how many shares of")
            c.type(amount + enter)
            c.wait_for("You spent $")
            if after_enter:
                # The second byte of Enter comes in a read of its own: it is
                # still part of the Enter, not a key for the pause.
                c.type(after_enter)
                c.pump(0.3)
                assert f"You have {cash_after} cash." not in c.text(), c.text()
            c.type(" ")
            # The old prompt stays on the screen until the pause is over:
            # wait for the new one, which shows the cash left.
            c.wait_for(f"You have {cash_after} cash.  Enter move >")
        c.type(telnet + b"n")
        c.wait_for(YEAR_END)
        c.type(" ")
    c.wait_for(MOVE)
    assert "final" in c.text(), c.text()
    c.type(telnet + b"q")
    end = time.monotonic() + 10.0
    while NAME_PROMPT not in c.text() and TO_HALL not in c.text():
        assert time.monotonic() < end, c.text()
        c.pump(0.05)
    if name is not None:
        c.wait_for(NAME_PROMPT)
        c.type(name)
    c.wait_for(TO_HALL)


def play_game(c, enter=b"\r", after_enter=b"", name=None, replay=False, telnet=b"",
              amount=b"m", cash_after="$0", leave=True, league=False):
    """A whole game from the display-mode menu to the goodbye (play_to_hall),
    then the Hall of Fame (on a board in a `league`, the league's after
    it), the replay question answered N when `replay`, the goodbye. Without
    `leave` it stops at the last prompt, before the key that leads to the
    goodbye. Returns the last Hall of Fame screen."""
    play_to_hall(c, enter, after_enter, name, telnet, amount, cash_after)
    c.type(" ")
    c.wait_for(HALL)
    if league:
        c.wait_for(TO_LEAGUE)
        c.type(" ")
        c.wait_for(LEAGUE)
    if replay:
        c.wait_for(REPLAY)
        hall = c.text()
        c.type("n")
    else:
        c.wait_for(LEAVE)
        hall = c.text()
    c.wait_for(LEAVE)
    if not leave:
        return hall
    c.type(" ")
    c.wait_for(GOODBYE)
    return hall


def unprivileged_user():
    """A user to run the program as where file permissions must hold: as
    root (for whom they do not) the uid of "nobody", otherwise None (the
    program runs as ourselves)."""
    return 65534 if os.geteuid() == 0 else None


def today():
    """Today's date as the Hall of Fame keeps it: (month, day, year)."""
    now = time.localtime()
    return (now.tm_mon, now.tm_mday, now.tm_year)


def hof_record(entries):
    """TARV.HOF's 1224 bytes with places 1.. holding `entries`, each (name,
    amount, (month, day, year)); the other places empty."""
    record = bytearray(HOF_SIZE)
    for place, (name, amount, (month, day, year)) in enumerate(entries):
        raw = name.encode("latin-1")[:40]
        record[place * 51:(place + 1) * 51] = (
            bytes([len(raw)]) + raw.ljust(40, b"\0") +
            struct.pack("<iHHH", amount, month, day, year))
    return bytes(record)


def hof_entries(record, first=1, last=20):
    """The entries of places `first`..`last` of a TARV.HOF record that hold a
    result: (name as bytes, amount, (month, day, year))."""
    entries = []
    for place in range(first, last + 1):
        entry = record[(place - 1) * 51:place * 51]
        amount, month, day, year = struct.unpack("<iHHH", entry[41:51])
        if amount > 0:
            entries.append((entry[1:1 + min(entry[0], 40)], amount, (month, day, year)))
    return entries


def hall_names(screen):
    """The names on a Hall of Fame screen (the part before the rank)."""
    names = []
    for line in screen.split("\n"):
        parts = line.replace("<--", "").split()
        if len(parts) >= 4 and parts[-3].isdigit() and parts[-1].count("/") == 2:
            names.append(" ".join(parts[:-3]))
    return names


def group_gone(pid):
    """No process of the program's session is left."""
    try:
        os.killpg(pid, 0)
    except ProcessLookupError:
        return True
    return False


def open_line_pty():
    """A pty standing for a serial line: the caller's end (master) and the
    device the program is told to open (the slave's path). The slave stays
    open here so its settings can be read after the program ends."""
    master, slave = pty.openpty()
    return master, slave, os.ttyname(slave)
