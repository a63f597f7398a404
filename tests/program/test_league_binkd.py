"""The league over real mailers: three boards on this machine (the hub and
two members), each in a directory of its own with binkd on its own loopback
port, set up as a sysop sets them up: a password per link, the door's
outbound directory the link's outbound file box, the door's inbound binkd's
inbound. Each board's key pair comes from the door's own --league-keygen;
the league's functions run through league_tool (queue, send, import).

Member A's result reaches the hub's inbound with A's poll; the hub's import
forwards it to B's box (not back to A's); B's poll brings it to B's inbound,
and B's import takes it: B's league record shows A's result with A's board
name. Skipped, saying why, where binkd is not installed."""
import datetime
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest

from bbs import program_dir, read, write

PROGRAM = None
LEAGUE_TOOL = None
BINKD = shutil.which("binkd") or ("/usr/sbin/binkd" if os.path.exists("/usr/sbin/binkd") else None)

DOMAIN = "leaguenet"
BOARDS = {  # node: (name, FTN address)
    1: ("League Hub BBS", "99:99/1"),
    2: ("Board A", "99:99/2"),
    3: ("Board B", "99:99/3"),
}
PASSWORDS = {2: "secretA2", 3: "secretB3"}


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
    directories and configuration, its league settings."""

    def __init__(self, root, node, port, hub_port):
        self.node = node
        self.name, self.address = BOARDS[node]
        self.port = port
        self.base = os.path.join(root, "node%d" % node)
        self.door, self.program = program_dir(PROGRAM, "tarv-league-door-")
        for sub in ("inbound", "insecure", "outbound", "temp", "bad"):
            os.makedirs(os.path.join(self.base, sub))
        self.inbound = os.path.join(self.base, "inbound")
        self.bad = os.path.join(self.base, "bad")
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
        write(self.config, ("\n".join(lines) + "\n").encode())

        settings = ["; %s in the test league" % self.name, "Node %d" % node, "League 7",
                    "Inbound %s" % self.inbound, "Quarantine %s" % self.bad,
                    "Address %s" % self.address]
        if node == 1:
            settings += ["Member %d %s" % (other, box) for other, box in self.boxes.items()]
        else:
            settings.append("Outbound %s" % self.boxes[1])
        write(os.path.join(self.door, "TARVLEAG.CFG"), ("\r\n".join(settings) + "\r\n").encode())

    def keygen(self):
        made = subprocess.run([self.program, "--league-keygen"], capture_output=True, timeout=30,
                              stdin=subprocess.DEVNULL, env=dict(os.environ, DVKBOARD=self.name))
        assert made.returncode == 0, made.stderr
        return made.stdout.decode().strip()

    def tool(self, *args):
        done = subprocess.run([LEAGUE_TOOL, self.door, *args], capture_output=True, timeout=60,
                              stdin=subprocess.DEVNULL)
        assert done.returncode == 0, (args, done.stdout, done.stderr)
        return done.stdout.decode()

    def poll_hub(self):
        """One poll of the hub, as a member's cron job runs it: binkd as a
        client only, quitting when nothing is left to do."""
        done = subprocess.run([BINKD, "-p", "-P", "%s@%s" % (BOARDS[1][1], DOMAIN), self.config],
                              capture_output=True, timeout=60, stdin=subprocess.DEVNULL)
        assert done.returncode == 0, (done.stdout, done.stderr,
                                      read(os.path.join(self.base, "binkd.log")))

    def files(self, directory):
        return sorted(os.listdir(directory))


@unittest.skipIf(BINKD is None, "binkd is not installed (Debian package binkd): the league's "
                                "mailer test cannot run")
class LeagueOverBinkd(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="tarv-binkd-")
        hub_port = free_port()
        self.boards = {1: Board(self.root, 1, hub_port, hub_port)}
        for node in (2, 3):
            self.boards[node] = Board(self.root, node, free_port(), hub_port)
        roster = ["; the test league's roster, as the coordinator hands it out", "League 7"]
        roster += [self.boards[node].keygen() for node in sorted(self.boards)]
        for board in self.boards.values():
            write(os.path.join(board.door, "TARVLEAG.ROS"), ("\r\n".join(roster) + "\r\n").encode())
        # The hub's binkd answers the members' polls.
        self.hub_binkd = subprocess.Popen([BINKD, "-s", self.boards[1].config],
                                          stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                          stderr=subprocess.DEVNULL)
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

    def test_a_result_of_member_a_reaches_member_b_through_the_hub(self):
        hub, a, b = self.boards[1], self.boards[2], self.boards[3]
        today = datetime.date.today().isoformat()

        # A game ends on A: its result is queued and sent into A's box.
        a.tool("queue", "Alice Winner", "15234", today)
        self.assertEqual(a.tool("send"), "sent 1 packets, 1 results\n")
        self.assertEqual(a.files(a.boxes[1]), ["02000001.TLP"])
        packet = read(os.path.join(a.boxes[1], "02000001.TLP"))
        self.assertIn(b"Result %s 15234 Alice Winner\r\n" % today.encode(), packet)

        # A polls the hub: the packet moves to the hub's inbound.
        a.poll_hub()
        self.assertEqual(a.files(a.boxes[1]), [])
        self.assertEqual(hub.files(hub.inbound), ["02000001.TLP"])

        # The hub's import takes it and forwards it to B's box alone.
        self.assertEqual(hub.tool("import"),
                         "taken 1, results 1, placed 1, quarantined 0, deferred 0, forwarded 1\n")
        self.assertEqual(hub.files(hub.inbound), [])
        self.assertEqual(hub.files(hub.boxes[3]), ["02000001.TLP"])
        self.assertEqual(hub.files(hub.boxes[2]), [])
        self.assertEqual(read(os.path.join(hub.boxes[3], "02000001.TLP")), packet)

        # B polls the hub: the packet arrives in B's inbound, and B takes it.
        b.poll_hub()
        self.assertEqual(hub.files(hub.boxes[3]), [])
        self.assertEqual(b.files(b.inbound), ["02000001.TLP"])
        self.assertEqual(b.tool("import"),
                         "taken 1, results 1, placed 1, quarantined 0, deferred 0, forwarded 0\n")
        self.assertEqual(b.files(b.inbound), [])
        self.assertEqual(b.files(b.bad), [])

        # Every board's league record shows A's result with A's board name.
        for board in (a, hub, b):
            self.assertEqual(board.tool("record"), "1 15234 Board A|Alice Winner\n", board.name)

        # The same packet brought again is a replay: B sets it aside.
        write(os.path.join(b.inbound, "02000001.TLP"), packet)
        self.assertIn("quarantined 1", b.tool("import"))
        self.assertEqual(b.files(b.bad), ["02000001.TLP"])
        log = read(os.path.join(b.door, "DVK.LOG"))
        self.assertIn(b"sequence 1 of node 2 was taken before", log)


if __name__ == "__main__":
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    LEAGUE_TOOL = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
