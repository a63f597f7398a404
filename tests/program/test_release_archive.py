"""The release archive as a sysop gets it: one directory tarvoline/ with the
program, its documents and the BBSes' entries; unpacked into a fresh doors
directory it plays a whole game as a BBS starts it, from another working
directory, and keeps its Hall of Fame beside itself. Its version is the
archive's. Linked for release, the program needs only the C library, no
newer than the glibc the documents name for the archive's machine. The
BBSes' entries are what the BBSes read, and what the guide gives: Synchronet's
install-xtrn.ini holds only keys its installer knows, with Synchronet's own
flag values; ENiGMA's hjson parses (with the hjson-go package's parser) to
the guide's entries; WWIV's chains are the guide's.
Usage: test_release_archive.py ARCHIVE runtime-linked-in(0|1)
(TARV_EMULATOR runs a program built for another machine, caller.py.)"""
import configparser
import json
import os
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile
import unittest

import bbs
from caller import Caller, command

ARCHIVE = None
LINKED_IN = False

CONTENTS = {"tarvoline", "tarvoline/tarvoline", "tarvoline/TARVOL.INS", "tarvoline/TARVOL.PRO",
            "tarvoline/BBSINFO.DOC", "tarvoline/README.TXT", "tarvoline/install-xtrn.ini",
            "tarvoline/enigma-menu.hjson", "tarvoline/wwiv-chains.txt"}
# What the program may need from the host: the C library's parts, with the
# loader of the archive's machine.
LOADERS = {"x86_64": "ld-linux-x86-64.so.2", "aarch64": "ld-linux-aarch64.so.1",
           "armhf": "ld-linux-armhf.so.3"}

# The keys Synchronet's exec/install-xtrn.js knows (its header, Synchronet
# 3.21): of the root section, of [prog:CODE] and [event:CODE], and those
# every section may have for the installer itself.
SYNCHRONET_ROOT_KEYS = {"name", "desc", "by", "cats", "subs", "inst"}
SYNCHRONET_KEYS = {
    "prog": {"name", "cats", "cmd", "clean_cmd", "settings", "ars", "execution_ars", "type",
             "event", "cost", "startup_dir", "textra", "max_time"},
    "event": {"cmd", "days", "time", "node_num", "settings", "startup_dir", "freq", "mdays",
              "months", "xtrn"},
}
SYNCHRONET_INSTALLER_KEYS = {"note", "fail", "prompt", "required", "last", "done"}
# Synchronet's values, from exec/load/sbbsdefs.js: the XTRN_* bits of a
# program's (and an event's) settings, the drop-file type of DOOR.SYS (3,
# XTRN_GAP there; src/sbbs3/sbbsdefs.h now calls it XTRN_DOOR_SYS, the
# 52-line file, and XTRN_STDIO is sbbsdefs.h's name of XTRN_IO_INTS), and
# EVENT_EXCL of an event's settings (sbbsdefs.h).
SBBSDEFS = {"XTRN_MULTIUSER": 1 << 0, "XTRN_IO_INTS": 1 << 2, "XTRN_STDIO": 1 << 2,
            "XTRN_STARTUPDIR": 1 << 6, "XTRN_NATIVE": 1 << 14, "XTRN_SH": 1 << 18,
            "XTRN_TEMP_DIR": 1 << 24, "XTRN_GAP": 3, "XTRN_DOOR32": 12, "EVENT_EXCL": 1 << 0}
# What the guide's SCFG settings mean in those values.
SCFG_FLAGS = {("Multiple Concurrent Users", "Yes"): "XTRN_MULTIUSER",
              ("Native Executable", "Yes"): "XTRN_NATIVE",
              ("I/O Method", "Standard"): "XTRN_STDIO",
              ("Use Shell or New Context", "Yes"): "XTRN_SH",
              ("Requires Exclusive Exec", "Yes"): "EVENT_EXCL"}
SCFG_DROP_FILES = {"GAP (extended)  DOOR.SYS (52 lines)": "XTRN_GAP",
                   "Mystic          DOOR32.SYS": "XTRN_DOOR32"}


def version_key(text):
    return tuple(int(part) for part in text.split("."))


def chapter(guide, start, end):
    """The guide's text from the heading `start` to the heading `end`."""
    return guide[guide.index("\n" + start) + 1:guide.index("\n" + end)]


def scfg_table(text):
    """The first table of SCFG settings in `text`: label, value."""
    rows = {}
    for line in text.splitlines():
        row = re.match(r"^    (\S.*?)  +(\S.*)$", line)
        if row and not line.startswith("     "):
            rows[row.group(1)] = row.group(2)
        elif rows:
            break
    return rows


def block(text, first_line):
    """The indented block from `first_line` to the line that closes it."""
    lines = text.splitlines()
    start = lines.index(first_line)
    indent = len(first_line) - len(first_line.lstrip())
    end = next(i for i in range(start + 1, len(lines))
               if lines[i].strip() == "}" and len(lines[i]) - 1 == indent)
    return "\n".join(lines[start:end + 1])


def hjson(text):
    """`text` read by Debian's hjson parser (hjson-go), as JSON."""
    done = subprocess.run(["hjson-cli", "-c"], input=text, capture_output=True, text=True,
                          timeout=30)
    if done.returncode != 0:
        raise AssertionError(f"hjson-cli: {done.stderr}\n{text}")
    return json.loads(done.stdout)


def json_entries(text):
    """The chains.json entries shown in `text`: runs of indented "key": value
    lines, each read as one JSON object."""
    entries = []
    for run in re.findall(r'(?:^    "[a-z_]+": .*\n)+', text, re.M):
        entries.append(json.loads("{" + run.strip().rstrip(",") + "}"))
    return entries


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
        cls.machine = re.match(r"tarvoline-[0-9.]+-linux-(\w+)\.tar\.gz$",
                               os.path.basename(ARCHIVE)).group(1)
        with open(os.path.join(cls.door, "BBSINFO.DOC"), encoding="ascii") as f:
            cls.guide = f.read()

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, ignore_errors=True)

    def read(self, name):
        with open(os.path.join(self.door, name), encoding="ascii") as f:
            return f.read()

    def test_one_directory_with_the_program_and_its_documents(self):
        self.assertEqual(set(self.members), CONTENTS)
        self.assertTrue(self.members["tarvoline"].isdir())
        self.assertTrue(self.members["tarvoline/tarvoline"].mode & 0o111)
        for name in CONTENTS - {"tarvoline", "tarvoline/tarvoline"}:
            self.assertTrue(self.members[name].isfile(), name)

    def test_version_is_the_archives(self):
        version = re.match(r"tarvoline-([0-9.]+)-linux-", os.path.basename(ARCHIVE)).group(1)
        done = subprocess.run(command(self.program, "--version"), capture_output=True,
                              text=True, timeout=10)
        self.assertEqual(done.returncode, 0)
        self.assertTrue(done.stdout.startswith(f"Tarvoline version {version} "), done.stdout)

    def test_needs_only_the_c_library_the_documents_name(self):
        if not LINKED_IN:
            self.skipTest("a build with the sanitizers links their run-times")
        # readelf reads the program of any machine.
        dynamic = subprocess.run(["readelf", "-d", self.program], capture_output=True,
                                 text=True, check=True).stdout
        needed = set(re.findall(r"\(NEEDED\)\s+Shared library: \[(\S+)\]", dynamic))
        self.assertLessEqual(needed, {"libc.so.6", "libm.so.6", LOADERS[self.machine]})
        symbols = subprocess.run(["readelf", "-W", "--dyn-syms", self.program],
                                 capture_output=True, text=True, check=True).stdout
        newest = max(set(re.findall(r"@GLIBC_([0-9.]+)", symbols)), key=version_key)
        for doc in ("BBSINFO.DOC", "README.TXT"):
            text = self.read(doc)
            # A row per archive, "linux-<machine>  glibc X.Y ...", and no
            # other figure anywhere.
            rows = dict(re.findall(r"^\s*linux-(\w+)\s+glibc ([0-9]+\.[0-9]+)", text, re.M))
            self.assertEqual(set(rows), set(LOADERS), doc)
            self.assertEqual(rows[self.machine], newest, doc)
            named = set(re.findall(r"glibc ([0-9]+\.[0-9]+)", text))
            self.assertEqual(named, set(rows.values()), doc)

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

    def test_synchronet_installer_holds_the_guides_door_and_event(self):
        text = self.read("install-xtrn.ini")
        ini = configparser.ConfigParser(interpolation=None, delimiters=("=",),
                                        comment_prefixes=(";",), inline_comment_prefixes=None)
        ini.read_string("[install-xtrn root]\n" + text)
        self.assertLessEqual(set(ini["install-xtrn root"]), SYNCHRONET_ROOT_KEYS)
        # The flags each settings or type value is made of, named in the
        # comment right above it.
        named = {}
        for section in ini.sections()[1:]:
            body = text[text.index(f"[{section}]"):]
            for key in ("settings", "type"):
                found = re.search(rf"^; ([A-Z_]+(?: \| [A-Z_]+)*)(?::.*)?\n(?:;.*\n)*{key} = ",
                                  body, re.M)
                if found:
                    named[section, key] = found.group(1).split(" | ")

        guide_door = scfg_table(chapter(self.guide, "8.1 Synchronet", "8.2 Synchronet"))
        guide_event = scfg_table(self.guide[self.guide.index("\nSynchronet. The installer"):])
        sections = {}
        for section in ini.sections()[1:]:
            kind, code = section.split(":", 1)
            self.assertIn(kind, SYNCHRONET_KEYS, section)
            self.assertRegex(code, r"^[A-Z0-9_]{1,8}$")
            keys = ini[section]
            self.assertLessEqual(set(keys), SYNCHRONET_KEYS[kind] | SYNCHRONET_INSTALLER_KEYS,
                                 section)
            for key in ("cmd", "clean_cmd"):
                if key in keys:
                    self.assertLessEqual(len(keys[key]), 63, section)
            for key in ("settings", "type"):
                if key in keys:
                    self.assertEqual(int(keys[key]),
                                     sum(SBBSDEFS[f] for f in set(named[section, key])),
                                     (section, key))
            sections[kind] = (code, keys)

        code, door = sections["prog"]
        self.assertEqual(code, guide_door["Internal Code"])
        self.assertEqual(door["name"], guide_door["Name"])
        self.assertEqual(door["cmd"], guide_door["Command Line"])
        flags = {SCFG_FLAGS[row] for row in guide_door.items() if row in SCFG_FLAGS}
        self.assertEqual(set(named["prog:" + code, "settings"]), flags)
        self.assertEqual(named["prog:" + code, "type"],
                         [SCFG_DROP_FILES[guide_door["BBS Drop File Type"]]])
        self.assertEqual(guide_door["Place Drop File In"], "Node Directory")

        code, event = sections["event"]
        self.assertEqual(code, guide_event["Internal Code"])
        self.assertEqual(event["cmd"], guide_event["Command Line"])
        flags = {SCFG_FLAGS[row] for row in guide_event.items() if row in SCFG_FLAGS}
        self.assertEqual(set(named["event:" + code, "settings"]), flags)
        self.assertIn("/E", event["cmd"].split())
        self.assertEqual(guide_event["Execution Days of Week"], "All")
        self.assertEqual(int(event["days"]), 0x7F)
        hours, minutes = guide_event["Execution Time"].split(":")
        self.assertEqual(int(event["time"]), int(hours) * 60 + int(minutes))
        self.assertNotIn("freq", event)

    def test_enigma_entries_are_the_guides(self):
        entries = hjson(self.read("enigma-menu.hjson"))
        recipe = chapter(self.guide, "8.3 ENiGMA", "8.4 WWIV")
        door = hjson("{" + block(recipe, "    doorTarvoline: {") + "}")
        self.assertEqual(entries["menus"]["doorTarvoline"], door["doorTarvoline"])
        self.assertEqual(door["doorTarvoline"]["module"], "abracadabra")
        submit = entries["menus"]["doorsMainMenu"]["submit"]
        self.assertEqual(submit, [{"value": {"command": "TV"},
                                   "action": "@menu:doorTarvoline"}])
        self.assertIn('value: { command: "TV" }\n                action: @menu:doorTarvoline',
                      recipe)
        event = chapter(self.guide, "15. THE DAILY EVENT", "16. SCORE FILES")
        scheduler = hjson("{" + block(event[event.index("\nENiGMA 1/2."):],
                                      "    eventScheduler: {") + "}")
        self.assertEqual(entries["eventScheduler"], scheduler["eventScheduler"])
        args = scheduler["eventScheduler"]["events"]["tarvolineDaily"]["args"]
        self.assertIn("/E", args[-1].split())

    def test_wwiv_chains_are_the_guides(self):
        text = self.read("wwiv-chains.txt")
        recipe = chapter(self.guide, "8.4 WWIV", "8.5 Mystic")
        chains = json_entries(text)
        self.assertEqual(chains, json_entries(recipe))
        self.assertEqual([c["exec_mode"] for c in chains], ["STDIO", "none"])
        filename = re.search(r"^    Filename +(.*)$", recipe, re.M).group(1)
        self.assertEqual(re.search(r"^    Filename +(.*)$", text, re.M).group(1), filename)
        self.assertEqual(chains[0]["filename"], filename)


if __name__ == "__main__":
    ARCHIVE = sys.argv.pop(1)
    LINKED_IN = sys.argv.pop(1) == "1"
    unittest.main(verbosity=2)
