"""The Hall of Fame as a web page (DVKSCOREFILES=HTML): written by the
daily event from a record whose names came from callers and are hostile
(markup, quotes, ampersands, control bytes) or carry PC letters. The page
read back by an HTML parser says what the record says and holds no markup
of any name; a sysop's own page of that name is never replaced. Then in a
real browser (Debian's chromium, headless, through Selenium): its table
cells equal the record, no script of a name ran, a phone's 360 pixels need
no sideways scrolling; screenshots at 1280x800 and 360x740 are kept among
the build's test artefacts. Skipped with a message where there is no
browser."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import html5lib

import bbs

PROGRAM = None

BOARD = "<b>Night & Owl</b>"
NAMES = [
    "<script>window.pwned=1</script>",
    "\"><img src=x onerror=window.pwned=2>",
    "Tom & Jerry's \x07\x1b[2J",
    "J\x94rg M\x81ller",
    "<svg onload=window.pwned=3>",
]


def shown(name):
    """A stored name as a page shows it: control bytes as "?", CP437 as
    the Unicode characters it stands for."""
    visible = bytes(b if b >= 0x20 and b != 0x7F else 0x3F for b in name.encode("latin-1"))
    return visible.decode("cp437")


def artefacts():
    """Where the browser's screenshots are kept: the build's own directory
    for test artefacts, beside its bin directory."""
    path = os.path.join(os.path.dirname(os.path.dirname(PROGRAM)), "artefacts")
    os.makedirs(path, exist_ok=True)
    return path


def browser_missing():
    """Why no browser test can run here, or None."""
    for path in ("/usr/bin/chromium", "/usr/bin/chromedriver"):
        if not os.path.exists(path):
            return "%s is not installed (Debian's chromium and chromium-driver)" % path
    try:
        import selenium  # noqa: F401
    except ImportError:
        return "Selenium is not installed (Debian's python3-selenium)"
    return None


class WebPage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir, cls.program = bbs.program_dir(PROGRAM, "tarv-web-")
        month, day, year = bbs.today()
        cls.players = [(NAMES[n] if n < len(NAMES) else "Player %d" % (n + 1),
                        30000 - n * 1000, (month, day, year)) for n in range(20)]
        cls.players[19] = ("Last", 11, (month, 1, year))
        bbs.write(os.path.join(cls.dir, "TARV.HOF"), bbs.hof_record(cls.players))
        env = dict(os.environ, DVKBOARD=BOARD, DVKSCOREFILES="HTML")
        done = subprocess.run([cls.program, "/E"], stdin=subprocess.DEVNULL, capture_output=True,
                              cwd=cls.dir, env=env, timeout=60)
        assert done.returncode == 0, done
        cls.page = os.path.join(cls.dir, "TARVHOF.HTM")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir, ignore_errors=True)

    def expected_rows(self):
        return [[str(place), shown(name), str(amount), "%04d-%02d-%02d" % (year, month, day)]
                for place, (name, amount, (month, day, year)) in enumerate(self.players, 1)]

    def test_the_page_parsed_says_what_the_record_says(self):
        document = html5lib.parse(bbs.read(self.page), namespaceHTMLElements=False)
        self.assertEqual(document.get("lang"), "en")
        self.assertEqual(document.find("head/meta").get("charset"), "utf-8")
        generator = [m.get("content") for m in document.iter("meta") if m.get("name") == "generator"]
        self.assertEqual(generator, ["Tarvoline score bulletin"])
        title = BOARD + " - Tarvoline - Hall Of Fame"
        self.assertEqual(document.find("head/title").text, title)
        self.assertEqual(document.find("body/h1").text, title)
        # No element but the page's own: a name's markup is text.
        tags = {element.tag for element in document.iter()}
        self.assertFalse(tags & {"script", "img", "svg", "b", "iframe"}, tags)
        self.assertFalse(any(e.get("onerror") or e.get("onload") for e in document.iter()))
        headings = [h.text for h in document.iter("h2")]
        self.assertEqual(headings, ["All Time Best Score", "Last Month's Top Three",
                                    "This Month's Top Investors"])
        table, = document.iter("table")
        self.assertEqual(["".join(th.itertext()) for th in table.iter("th")],
                         ["#", "Name", "Amount", "Date"])
        rows = [["".join(td.itertext()) for td in tr.iter("td")] for tr in table.find("tbody")]
        self.assertEqual(rows, self.expected_rows())
        self.assertIn("Written ", "".join(document.find("body").itertext()))

    def test_a_sysops_own_page_is_left_alone(self):
        directory, program = bbs.program_dir(PROGRAM, "tarv-web-own-")
        try:
            shutil.copy(os.path.join(self.dir, "TARV.HOF"), directory)
            own = b"<!DOCTYPE html><title>The Night Owl's scores</title>\n"
            bbs.write(os.path.join(directory, "TARVHOF.HTM"), own)
            env = dict(os.environ, DVKSCOREFILES="HTML", DVKLOG=directory)
            done = subprocess.run([program, "/E"], stdin=subprocess.DEVNULL,
                                  capture_output=True, cwd=directory, env=env, timeout=60)
            self.assertEqual(done.returncode, 0, done)
            self.assertIn(b"left %s/TARVHOF.HTM alone" % directory.encode(), done.stdout)
            self.assertEqual(bbs.read(os.path.join(directory, "TARVHOF.HTM")), own)
            self.assertIn(b"was not written by Tarvoline", bbs.read(os.path.join(directory,
                                                                                "DVK.LOG")))
        finally:
            shutil.rmtree(directory, ignore_errors=True)

    def test_in_a_real_browser(self):
        missing = browser_missing()
        if missing:
            self.skipTest(missing)
        from selenium import webdriver
        from selenium.webdriver.chrome.service import Service
        profile = tempfile.mkdtemp(prefix="tarv-web-browser-")
        options = webdriver.ChromeOptions()
        options.binary_location = "/usr/bin/chromium"
        for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-quic",
                         "--no-first-run", "--disable-background-networking",
                         "--disable-component-update", "--disable-sync", "--hide-scrollbars",
                         "--user-data-dir=" + profile):
            options.add_argument(argument)
        driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
        try:
            for width, height, mobile in ((1280, 800, False), (360, 740, True)):
                with self.subTest(width=width):
                    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
                        "width": width, "height": height, "deviceScaleFactor": 1,
                        "mobile": mobile})
                    driver.get("file://" + self.page)
                    driver.save_screenshot(os.path.join(artefacts(),
                                                        "tarvhof-%dx%d.png" % (width, height)))
                    cells = driver.execute_script(
                        "return Array.from(document.querySelectorAll('table tbody tr'),"
                        " tr => Array.from(tr.cells, td => td.textContent));")
                    self.assertEqual(cells, self.expected_rows())
                    # A name's script would have set the marker.
                    self.assertIsNone(driver.execute_script("return window.pwned;"))
                    self.assertEqual(driver.execute_script(
                        "return document.querySelectorAll('script, img, svg').length;"), 0)
                    sizes = driver.execute_script(
                        "return [document.documentElement.scrollWidth, window.innerWidth];")
                    self.assertEqual(sizes[1], width)
                    self.assertLessEqual(sizes[0], sizes[1], "the page scrolls sideways")
        finally:
            driver.quit()
            shutil.rmtree(profile, ignore_errors=True)


if __name__ == "__main__":
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
