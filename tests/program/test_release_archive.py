"""The release archive as a sysop gets it: one directory tarvoline/ with the
program and its documents; unpacked into a fresh doors directory it plays a
whole game as a BBS starts it, from another working directory, and keeps its
Hall of Fame beside itself. Its version is the archive's. Linked for
release, the program needs only the C library, no newer than the glibc the
documents name.
Usage: test_release_archive.py ARCHIVE runtime-linked-in(0|1)"""
import os
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile
import unittest

import bbs
from caller import Caller

ARCHIVE = None
LINKED_IN = False

CONTENTS = {"tarvoline", "tarvoline/tarvoline", "tarvoline/TARVOL.INS", "tarvoline/TARVOL.PRO",
            "tarvoline/BBSINFO.DOC", "tarvoline/README.TXT"}
# What the program may need from the host: the C library's parts.
C_LIBRARY = {"libc.so.6", "libm.so.6", "ld-linux-x86-64.so.2"}


def version_key(text):
    return tuple(int(part) for part in text.split("."))


class ReleaseArchive(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="tarv-release-")
        cls.doors = os.path.join(cls.root, "doors")
        os.mkdir(cls.doors)
        with tarfile.open(ARCHIVE) as archive:
            cls.members = {m.name.rstrip("/"): m for m in archive.getmembers()}
            archive.extractall(cls.doors)
        cls.door = os.path.join(cls.doors, "tarvoline")
        cls.program = os.path.join(cls.door, "tarvoline")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, ignore_errors=True)

    def test_one_directory_with_the_program_and_its_documents(self):
        self.assertEqual(set(self.members), CONTENTS)
        self.assertTrue(self.members["tarvoline"].isdir())
        self.assertTrue(self.members["tarvoline/tarvoline"].mode & 0o111)
        for name in CONTENTS - {"tarvoline", "tarvoline/tarvoline"}:
            self.assertTrue(self.members[name].isfile(), name)

    def test_version_is_the_archives(self):
        version = re.match(r"tarvoline-([0-9.]+)-linux-", os.path.basename(ARCHIVE)).group(1)
        done = subprocess.run([self.program, "--version"], capture_output=True, text=True,
                              timeout=10)
        self.assertEqual(done.returncode, 0)
        self.assertTrue(done.stdout.startswith(f"Tarvoline version {version} "), done.stdout)

    def test_needs_only_the_c_library_the_documents_name(self):
        if not LINKED_IN:
            self.skipTest("a build with the sanitizers links their run-times")
        dynamic = subprocess.run(["objdump", "-p", self.program], capture_output=True,
                                 text=True, check=True).stdout
        needed = set(re.findall(r"^\s*NEEDED\s+(\S+)", dynamic, re.M))
        self.assertLessEqual(needed, C_LIBRARY)
        symbols = subprocess.run(["objdump", "-T", self.program], capture_output=True,
                                 text=True, check=True).stdout
        newest = max(set(re.findall(r"GLIBC_([0-9.]+)", symbols)), key=version_key)
        for doc in ("BBSINFO.DOC", "README.TXT"):
            with open(os.path.join(self.door, doc), encoding="ascii") as f:
                named = set(re.findall(r"glibc ([0-9]+\.[0-9]+)", f.read()))
            self.assertEqual(named, {newest}, doc)

    def test_plays_a_game_where_it_was_unpacked(self):
        bbs_dir = os.path.join(self.root, "bbs")
        node = os.path.join(bbs_dir, "node1")
        os.makedirs(node)
        bbs.write(os.path.join(node, "DOOR.SYS"), bbs.door_sys("COM1:", "JOHN SMITH", 45))
        c = Caller(self.program, args=["/S:" + node], env={"DVKBOARD": "", "DVKLOG": bbs_dir},
                   cwd=bbs_dir)
        try:
            hall = bbs.play_game(c)
            self.assertEqual(c.wait_exit(), 0)
        finally:
            c.close()
        self.assertIn("JOHN SMITH", bbs.hall_names(hall))
        self.assertEqual(os.path.getsize(os.path.join(self.door, "TARV.HOF")), bbs.HOF_SIZE)
        self.assertTrue(os.path.exists(os.path.join(self.door, "TARVHOF.TXT")))
        self.assertEqual(sorted(os.listdir(bbs_dir)), ["node1"])


if __name__ == "__main__":
    ARCHIVE = sys.argv.pop(1)
    LINKED_IN = sys.argv.pop(1) == "1"
    unittest.main(verbosity=2)
