"""The league end to end, over real mailers: three boards on this machine
(the hub and two members), each in a directory of its own with binkd on its
own loopback port, set up as a sysop sets them up: a password per link, the
door's outbound directory the link's outbound file box, the door's inbound
binkd's inbound, each board's key pair made by the door's --league-keygen.

A game played to its end on member A (the built program on a pty with a
drop file, the scripted caller at the keys) queues A's result; A's daily
event (/E) sends it in a packet to A's box; A's poll carries the packet to
the hub; the hub's /E takes it and forwards it in a bundle to B's box (none
to A's: it would hold nothing new for A); B's poll brings it; B's /E checks
the hub's signature and the packet's, takes it and writes B's league
bulletin, which shows A's result with A's board name; and a game played on
B shows it on B's League Hall of Fame screen, with B's own result marked.
The same packet brought to B again is a replay, set aside; the bundle with a
result altered inside is refused whole; and A's result sent again in another
packet (A's outgoing state put back from a backup) travels to B and counts
once everywhere. Skipped, saying why, where binkd is not installed.

The doors run with umask 077, as Synchronet starts them, and binkd reads
what they leave in the boxes through the group the guide has the door's
user and the mailer's share: run as root, binkd runs as a user of its own
in the group of the boards' directories, which are group-writable and
setgid; otherwise (one user for both) the packets' modes are checked."""
import datetime
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest

import bbs
from caller import Caller

PROGRAM = None
BINKD = shutil.which("binkd") or ("/usr/sbin/binkd" if os.path.exists("/usr/sbin/binkd") else None)

DOMAIN = "leaguenet"
BOARDS = {  # node: (name, FTN address)
    1: ("League Hub BBS", "99:99/1"),
    2: ("Board A", "99:99/2"),
    3: ("Board B", "99:99/3"),
}
PASSWORDS = {2: "secretA2", 3: "secretB3"}
DOOR_UMASK = 0o077
# binkd's own user and group (no account is needed for them), as root.
MAILER = 64991 if os.geteuid() == 0 else None
AS_MAILER = dict(user=MAILER, group=MAILER, extra_groups=[]) if MAILER is not None else {}


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for_port(port, proc, timeout=20.0):
    """Until binkd accepts connections on `port` (it started), bounded."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if proc.poll() is not None:
            raise AssertionError("binkd ended at start-up with %d" % proc.returncode)
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=0.5):
                return
        except OSError:
            time.sleep(0.05)
    raise AssertionError("binkd did not listen on port %d" % port)


class Board:
    """One board: its door directory (a copy of the program), its mailer's
    directories and configuration, its league settings, a node directory
    for the BBS's drop file."""

    def __init__(self, root, node, port, hub_port):
        self.node = node
        self.name, self.address = BOARDS[node]
        self.port = port
        self.base = os.path.join(root, "node%d" % node)
        self.door, self.program = bbs.program_dir(PROGRAM, "tarv-league-door-")
        for sub in ("inbound", "insecure", "outbound", "temp", "bad", "bbsnode"):
            os.makedirs(os.path.join(self.base, sub))
        self.inbound = os.path.join(self.base, "inbound")
        self.bad = os.path.join(self.base, "bad")
        self.bbsnode = os.path.join(self.base, "bbsnode")
        self.env = dict(os.environ, DVKBOARD=self.name)
        self.env["DVKSCOREFILES"] = "ANS,JSON"
        # The file boxes: on the hub one per member, on a member one to the hub.
        self.boxes = {}
        links = [n for n in BOARDS if n != node] if node == 1 else [1]
        for other in links:
            box = os.path.join(self.base, "box-to-%d" % other)
            os.makedirs(box)
            self.boxes[other] = box
        self.config = os.path.join(self.base, "binkd.cfg")
        lines = [
            "domain %s %s 99" % (DOMAIN, os.path.join(self.base, "outbound")),
            "address %s@%s" % (self.address, DOMAIN),
            'sysname "%s"' % self.name,
            'sysop "Sysop of %s"' % self.name,
            'location "Loopback"',
            "nodeinfo 115200,TCP,BINKP",
            "log %s" % os.path.join(self.base, "binkd.log"),
            "loglevel 4",
            "conlog 0",
            "iport %d" % port,
            "oport %d" % hub_port,
            "inbound %s" % self.inbound,
            "inbound-nonsecure %s" % os.path.join(self.base, "insecure"),
            "temp-inbound %s" % os.path.join(self.base, "temp"),
            "pid-file %s" % os.path.join(self.base, "binkd.pid"),
        ]
        for other, box in self.boxes.items():
            password = PASSWORDS[node if node != 1 else other]
            host = "127.0.0.1:%d" % hub_port if other == 1 else "-"
            lines.append("node %s@%s %s %s - %s" % (BOARDS[other][1], DOMAIN, host, password, box))
        bbs.write(self.config, ("\n".join(lines) + "\n").encode())

        settings = ["; %s in the test league" % self.name, "Node %d" % node, "League 7",
                    "Inbound %s" % self.inbound, "Quarantine %s" % self.bad,
                    "Address %s" % self.address]
        if node == 1:
            settings += ["Member %d %s" % (other, box) for other, box in self.boxes.items()]
        else:
            settings.append("Outbound %s" % self.boxes[1])
        bbs.write(os.path.join(self.door, "TARVLEAG.CFG"), ("\r\n".join(settings) + "\r\n").encode())
        if MAILER is not None:
            # The mailer's directories are its own, shared with the door
            # through their group: group-writable, setgid (the door, root
            # here, may use them anyway).
            for path, dirs, files in os.walk(self.base):
                os.chown(path, MAILER, MAILER)
                os.chmod(path, 0o2770)
                for name in files:
                    os.chown(os.path.join(path, name), MAILER, MAILER)

    def path(self, name):
        return os.path.join(self.door, name)

    def keygen(self):
        made = subprocess.run([self.program, "--league-keygen"], capture_output=True, timeout=30,
                              stdin=subprocess.DEVNULL, env=self.env, umask=DOOR_UMASK)
        assert made.returncode == 0, made.stderr
        return made.stdout.decode().strip()

    def daily_event(self):
        """The BBS's nightly event: tarvoline /E from cron. Its one line."""
        done = subprocess.run([self.program, "/E"], capture_output=True, timeout=60,
                              stdin=subprocess.DEVNULL, env=self.env, cwd=self.door,
                              umask=DOOR_UMASK)
        assert (done.returncode, done.stderr) == (0, b""), (done.returncode, done.stderr)
        return done.stdout.decode("latin-1")

    def play(self, caller_name):
        """A caller plays a whole game on this board, from the BBS's drop
        file to the goodbye; the League Hall of Fame screen as it was."""
        bbs.write(os.path.join(self.bbsnode, "DOOR.SYS"), bbs.door_sys("COM1:", caller_name, 45))
        c = Caller(self.program, args=["/S:" + self.bbsnode],
                   env={"DVKBOARD": self.name, "DVKSCOREFILES": "ANS,JSON"}, cwd=self.door,
                   umask=DOOR_UMASK)
        try:
            screen = bbs.play_game(c, league=True, leave=False)
            c.type(" ")
            c.wait_for("Please wait.  Returning to %s." % self.name)
            assert c.wait_exit() == 0
        finally:
            c.close()
        return screen

    def poll_hub(self):
        """One poll of the hub, as a member's cron job runs it: binkd as a
        client only, quitting when nothing is left to do."""
        done = subprocess.run([BINKD, "-p", "-P", "%s@%s" % (BOARDS[1][1], DOMAIN), self.config],
                              capture_output=True, timeout=60, stdin=subprocess.DEVNULL,
                              **AS_MAILER)
        assert done.returncode == 0, (done.stdout, done.stderr,
                                      bbs.read(os.path.join(self.base, "binkd.log")))

    def files(self, directory):
        return sorted(os.listdir(directory))

    def group_reads(self, path):
        """The mailer's group may read the file, whatever the door's umask."""
        return os.stat(path).st_mode & 0o040 != 0

    def bulletins(self):
        return ", ".join(self.path("TARVLEAG." + ext) for ext in ("TXT", "ANS", "JSON"))


def league_line(screen, name):
    """The line of `name` on a League Hall of Fame screen, split in words."""
    for line in screen.split("\n"):
        if " %s " % name in line:
            return line.split()
    raise AssertionError("%s is not on the screen:\n%s" % (name, screen))


@unittest.skipIf(BINKD is None, "binkd is not installed (Debian package binkd): the league's "
                                "mailer test cannot run")
class LeagueOverBinkd(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="tarv-binkd-")
        os.chmod(self.root, 0o711)  # the mailer's user reaches its directories
        hub_port = free_port()
        self.boards = {1: Board(self.root, 1, hub_port, hub_port)}
        for node in (2, 3):
            self.boards[node] = Board(self.root, node, free_port(), hub_port)
        roster = ["; the test league's roster, as the coordinator hands it out", "League 7"]
        roster += [self.boards[node].keygen() for node in sorted(self.boards)]
        for board in self.boards.values():
            bbs.write(board.path("TARVLEAG.ROS"), ("\r\n".join(roster) + "\r\n").encode())
        # The hub's binkd answers the members' polls.
        self.hub_binkd = subprocess.Popen([BINKD, "-s", self.boards[1].config],
                                          stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                          stderr=subprocess.DEVNULL, **AS_MAILER)
        wait_for_port(hub_port, self.hub_binkd)

    def tearDown(self):
        self.hub_binkd.terminate()
        try:
            self.hub_binkd.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.hub_binkd.kill()
            self.hub_binkd.wait()
        for board in self.boards.values():
            shutil.rmtree(board.door, ignore_errors=True)
        shutil.rmtree(self.root, ignore_errors=True)

    def test_a_game_ended_on_member_a_reaches_member_b_through_the_hub(self):
        hub, a, b = self.boards[1], self.boards[2], self.boards[3]
        today = datetime.date.today()

        # A game ends on A: the result entered A's Hall of Fame and is queued
        # for A's next send; a backup of A's outgoing state is taken now.
        a.play("ALICE WINNER")
        (name, amount, _), = bbs.hof_entries(bbs.read(a.path("TARV.HOF")))
        self.assertEqual(name, b"ALICE WINNER")
        self.assertEqual(a.files(a.boxes[1]), [])
        backup = bbs.read(a.path("TARVLEAG.OUT"))
        self.assertIn(b" %s %d ALICE WINNER\r\n" % (today.isoformat().encode(), amount), backup)
        # A's event sends it, readable by the mailer's group.
        self.assertEqual(a.daily_event(), "Tarvoline daily event: Hall of Fame up to date. League: "
                                          "sent 1 packet of 1 result.\n")
        self.assertEqual(a.files(a.boxes[1]), ["02000001.TLP"])
        packet = bbs.read(os.path.join(a.boxes[1], "02000001.TLP"))
        self.assertRegex(packet, rb"\r\nResult \d{13} %s %d ALICE WINNER\r\n"
                         % (today.isoformat().encode(), amount))
        self.assertTrue(a.group_reads(os.path.join(a.boxes[1], "02000001.TLP")))

        # A polls the hub: the packet moves to the hub's inbound.
        a.poll_hub()
        self.assertEqual(a.files(a.boxes[1]), [])
        self.assertEqual(hub.files(hub.inbound), ["02000001.TLP"])

        # The hub's event takes it and forwards it to B's box alone, in a
        # bundle holding it byte for byte.
        self.assertEqual(hub.daily_event(),
                         "Tarvoline daily event: no Hall of Fame yet. League: took 1 packet of 1 "
                         "result; forwarded 1 packet in 1 bundle; wrote %s.\n" % hub.bulletins())
        self.assertEqual(hub.files(hub.inbound), [])
        self.assertEqual(hub.files(hub.boxes[3]), ["00000001.TLB"])
        self.assertEqual(hub.files(hub.boxes[2]), [])
        bundle = bbs.read(os.path.join(hub.boxes[3], "00000001.TLB"))
        self.assertIn(b"\r\nPacket 02000001.TLP %d\r\n" % len(packet) + packet, bundle)
        self.assertTrue(hub.group_reads(os.path.join(hub.boxes[3], "00000001.TLB")))

        # B polls the hub: the bundle arrives in B's inbound, and B's event
        # takes it and writes B's league bulletin.
        b.poll_hub()
        self.assertEqual(hub.files(hub.boxes[3]), [])
        self.assertEqual(b.files(b.inbound), ["00000001.TLB"])
        self.assertEqual(b.daily_event(),
                         "Tarvoline daily event: no Hall of Fame yet. League: took 1 packet of 1 "
                         "result in 1 bundle; wrote %s.\n" % b.bulletins())
        self.assertEqual(b.files(b.inbound), [])
        self.assertEqual(b.files(b.bad), [])
        text = bbs.read(b.path("TARVLEAG.TXT")).decode("latin-1")
        self.assertIn("ALICE WINNER %10d %10s  Board A\r\n"
                      % (amount, "%d/%d/%d" % (today.month, today.day, today.year)), text)
        league = json.loads(bbs.read(b.path("TARVLEAG.JSON")))
        self.assertEqual(league["thisMonth"][0],
                         {"place": 1, "name": "ALICE WINNER", "amount": amount,
                          "date": today.isoformat(), "board": "Board A"})

        # A game on B: its League Hall of Fame screen shows A's result with
        # A's board name, and B's own result marked, queued for B's send.
        screen = b.play("BOB PLAYER")
        alice = league_line(screen, "ALICE WINNER")
        self.assertEqual(alice[-2:], ["Board", "A"])
        self.assertEqual(int(alice[3]), amount)
        bob = league_line(screen, "BOB PLAYER")
        self.assertEqual(bob[-3:], ["Board", "B", "<--"])
        self.assertEqual(sorted([int(alice[2]), int(bob[2])]), [1, 2])
        self.assertEqual(b.files(b.boxes[1]), [])
        self.assertIn("sent 1 packet of 1 result", b.daily_event())
        self.assertEqual(b.files(b.boxes[1]), ["03000001.TLP"])

        # The same packet from A brought again is a replay: B sets it aside.
        # So is the bundle with a result altered inside it: refused whole,
        # the hub's signature checked before anything inside.
        bbs.write(os.path.join(b.inbound, "02000001.TLP"), packet)
        altered = bundle.replace(b" %d ALICE WINNER" % amount, b" %d ALICE WINNER" % (amount + 1))
        bbs.write(os.path.join(b.inbound, "00000001.TLB"), altered)
        self.assertIn("set 2 packets aside", b.daily_event())
        self.assertEqual(b.files(b.bad), ["00000001.TLB", "02000001.TLP"])
        log = bbs.read(b.path("DVK.LOG"))
        self.assertIn(b"sequence 1 of node 2 was taken before", log)
        self.assertIn(b"00000001.TLB: its signature does not verify with the hub's key", log)

        # A's outgoing state put back from the backup sends A's result again,
        # in another packet: it travels, and counts once everywhere.
        bbs.write(a.path("TARVLEAG.OUT"), backup)
        self.assertIn("sent 1 packet of 1 result", a.daily_event())
        self.assertEqual(a.files(a.boxes[1]), ["02000002.TLP"])
        a.poll_hub()
        self.assertIn("took 1 packet of 0 results; passed over 1 result taken before; forwarded "
                      "1 packet in 1 bundle", hub.daily_event())
        b.poll_hub()
        self.assertIn("took 1 packet of 0 results in 1 bundle; passed over 1 result taken "
                      "before", b.daily_event())
        league = json.loads(bbs.read(b.path("TARVLEAG.JSON")))
        self.assertEqual([entry["name"] for entry in league["thisMonth"]].count("ALICE WINNER"), 1)

if __name__ == "__main__":
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
