"""The league chapter of the sysop's guide (BBSINFO.DOC, chapter 18) works
as written: every whole TARVLEAG.CFG it shows is taken by the door (its key
command reads the settings), and every binkd set-up it shows (the lines
for binkd.cfg with the node lines for binkd.inc) is taken by Debian's binkd
(binkd -d reads it as binkd would start with it). The binkd part is skipped
where binkd is not installed."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

from bbs import program_dir, write

PROGRAM = None
BINKD = shutil.which("binkd") or ("/usr/sbin/binkd" if os.path.exists("/usr/sbin/binkd") else None)


def league_chapter():
    with open(os.path.join(os.path.dirname(PROGRAM), "BBSINFO.DOC"), encoding="ascii") as f:
        text = f.read()
    start = text.index("18. AN INTER-BBS LEAGUE\n=")
    return text[start:]


def indented_blocks(text):
    """The examples of a text: runs of lines indented by four, unindented."""
    blocks, block = [], []
    for line in text.split("\n") + [""]:
        if line.startswith("    "):
            block.append(line[4:])
        elif line == "" and block and block[-1] != "":
            block.append("")
        else:
            while block and block[-1] == "":
                block.pop()
            if block:
                blocks.append(block)
            block = []
    return blocks


class LeagueGuide(unittest.TestCase):
    def setUp(self):
        self.blocks = indented_blocks(league_chapter())
        self.root = tempfile.mkdtemp(prefix="tarv-guide-")

    def tearDown(self):
        shutil.rmtree(self.root, ignore_errors=True)

    def test_every_settings_file_shown_is_taken_by_the_door(self):
        # A settings file gives a node number; a packet (18.7) does too, after
        # its first line.
        settings = [b for b in self.blocks
                    if any(re.match(r"Node \d", line) for line in b) and
                    not b[0].startswith("TARVOLINE")]
        self.assertGreaterEqual(len(settings), 4)
        for block in settings:
            with self.subTest(settings=block):
                directory, program = program_dir(PROGRAM, "tarv-guide-door-")
                try:
                    write(os.path.join(directory, "TARVLEAG.CFG"),
                          ("\r\n".join(block) + "\r\n").encode())
                    done = subprocess.run([program, "--league-keygen"], capture_output=True,
                                          stdin=subprocess.DEVNULL, timeout=30, cwd=directory,
                                          env=dict(os.environ, DVKBOARD="The Example BBS"))
                    self.assertEqual(done.returncode, 0, done.stderr)
                finally:
                    shutil.rmtree(directory, ignore_errors=True)

    @unittest.skipIf(BINKD is None, "binkd is not installed (Debian package binkd): the "
                     "guide's binkd set-ups are not checked")
    def test_every_binkd_setup_shown_is_taken_by_binkd(self):
        setups = []
        for i, block in enumerate(self.blocks):
            if block[0].startswith("sysname "):
                nodes = next(b for b in self.blocks[i + 1:] if b[0].startswith("node "))
                setups.append((block, nodes))
        self.assertEqual(len(setups), 2)  # a member's and the hub's
        for number, (config, nodes) in enumerate(setups):
            with self.subTest(config=config):
                base = os.path.join(self.root, str(number))
                def here(line):
                    return line.replace("/srv/ftn", base + "/srv/ftn")
                for line in config + nodes:
                    for path in re.findall(r"/srv/ftn/[\w-]+", line):
                        os.makedirs(here(path), exist_ok=True)
                include = os.path.join(base, "binkd.inc")
                write(include, "".join(here(line) + "\n" for line in nodes).encode())
                cfg = os.path.join(base, "binkd.cfg")
                write(cfg, "".join(here(line) + "\n" for line in config + ["include " + include])
                      .encode())
                done = subprocess.run([BINKD, "-d", cfg], capture_output=True, text=True,
                                      stdin=subprocess.DEVNULL, timeout=30)
                said = done.stdout + done.stderr
                self.assertEqual(done.returncode, 0, said)
                self.assertNotRegex(said, r"(?i)error|must be defined|should define", said)
                for line in nodes:
                    self.assertIn(line.split()[1], said)  # every node was read


if __name__ == "__main__":
    PROGRAM = sys.argv.pop(1)
    unittest.main()
