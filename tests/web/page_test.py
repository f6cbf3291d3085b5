"""The browser page in headless Chromium, against the command line.

    page_test.py SITE QUILMO TEST_SONGS

SITE is build-web/site (scripts/build-web.sh), QUILMO the host's command
line and TEST_SONGS its quilmo_test_songs tool. The page is loaded from a
static server on 127.0.0.1 (and once from file://), files go in through its
file input, the results are downloaded by clicking their links, and every
byte, name, line and message is compared with what `quilmo batch` and
`quilmo convert` make of the same files under the same settings. With
QUILMO_WEB_SCREENSHOT set, the page with the example's result is saved there
as PNG.
"""
import gzip
import http.server
import io
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import zipfile

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

SITE = QUILMO = TEST_SONGS = None
TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
EXAMPLE = os.path.join(TOP, "examples", "example.mid")
TIMEOUT = int(os.environ.get("QUILMO_WEB_TIMEOUT", "120"))


class Server:
    """A static server for SITE (or site) on 127.0.0.1 that keeps every path
    asked for."""

    def __init__(self, site=None):
        self.requests = []
        server = self

        class Handler(http.server.SimpleHTTPRequestHandler):
            def __init__(self, *a, **k):
                super().__init__(*a, directory=site or SITE, **k)

            def log_message(self, *a):
                server.requests.append(self.path)

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()
        self.url = "http://127.0.0.1:%d/" % self.httpd.server_address[1]

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


def axe_source():
    """axe-core, from the npm registry into tests/web/axe (installed there
    when missing); the page never holds it."""
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "axe")
    script = os.path.join(folder, "node_modules", "axe-core", "axe.min.js")
    if not os.path.exists(script):
        subprocess.run(["npm", "install", "--no-audit", "--no-fund", "--no-package-lock"], cwd=folder,
                       check=True, capture_output=True)
    with open(script, encoding="utf-8") as f:
        return f.read()


def browser(language, width=1280, height=1400, script=True):
    options = webdriver.ChromeOptions()
    # Chromium's sandbox does not start as root (CI); a user keeps it.
    root = hasattr(os, "geteuid") and os.geteuid() == 0
    for a in ("--headless=new", *(["--no-sandbox"] if root else []), "--disable-gpu",
              "--disable-dev-shm-usage", "--lang=" + language, "--window-size=%d,%d" % (width, height)):
        options.add_argument(a)
    options.add_experimental_option("prefs", {
        "intl.accept_languages": language,
        # Every song's link is clicked, one after another.
        "profile.default_content_setting_values.automatic_downloads": 1,
        # No check of downloads against a list from the network (there is none).
        "safebrowsing.enabled": False,
        **({} if script else {"profile.managed_default_content_settings.javascript": 2}),
    })
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    driver.set_script_timeout(TIMEOUT)
    return driver


CONFIG_HOME = tempfile.mkdtemp(prefix="quilmo-web-config-")


def run(*args, cwd=None, lang="C.UTF-8"):
    # No settings file of the user's is read or written: a batch's is the
    # quilmo.ini in its folder, as the window program keeps it.
    env = dict(os.environ, LANG=lang, LC_ALL=lang, XDG_CONFIG_HOME=CONFIG_HOME)
    env.pop("LC_MESSAGES", None)
    env.pop("QUILMO_INI", None)
    return subprocess.run([QUILMO, *args], cwd=cwd, env=env, capture_output=True, text=True,
                          stdin=subprocess.DEVNULL, timeout=TIMEOUT)


class Page:
    """One browser on the page, with the steps a user takes."""

    def __init__(self, url, language="en-US", **size):
        self.driver = browser(language, **size)
        self.downloads = tempfile.mkdtemp(prefix="quilmo-web-dl-")
        self.saved = 0
        self.open(url)

    def open(self, url):
        self.driver.get(url)
        self.wait_ready()

    def close(self):
        self.driver.quit()
        shutil.rmtree(self.downloads, ignore_errors=True)

    def wait_ready(self):
        """Until neither a drop nor a settings request is under way."""
        deadline = time.time() + TIMEOUT
        while time.time() < deadline:
            if self.driver.execute_script(
                    "return document.getElementById('drop-section').getAttribute('aria-busy') === 'false'"
                    " && document.getElementById('settings').getAttribute('aria-busy') === 'false'"):
                return
            time.sleep(0.05)
        raise AssertionError("the page stayed busy: " + self.text("status"))

    def text(self, element_id):
        return self.driver.find_element(By.ID, element_id).text

    def control(self, name):
        section, key = name.split(".")
        return self.driver.find_element(By.ID, "set-%s-%s" % (section, key))

    def set(self, name, value):
        """Types or ticks a setting as a user does (opening the box it is
        folded in), and waits for the answer."""
        c = self.control(name)
        self.driver.execute_script("const d = arguments[0].closest('details'); if (d) d.open = true", c)
        if c.get_attribute("type") in ("checkbox", "radio"):
            if c.is_selected() != value:
                self.driver.find_element(By.CSS_SELECTOR, "label[for='%s']" % c.get_attribute("id")).click()
        else:
            c.send_keys(Keys.CONTROL, "a")
            c.send_keys(str(value) if value != "" else Keys.DELETE, Keys.TAB)
        self.wait_ready()

    def value(self, name):
        c = self.control(name)
        if c.get_attribute("type") in ("checkbox", "radio"):
            return "CHECKED" if c.is_selected() else "UNCHECKED"
        return c.get_attribute("value")

    def values(self):
        return self.driver.execute_script("""
            const out = {};
            for (const e of document.querySelectorAll('#settings input')) {
              const [, section, key] = e.id.split('-');
              out[section + '.' + key] = e.type === 'checkbox' || e.type === 'radio'
                  ? (e.checked ? 'CHECKED' : 'UNCHECKED') : e.value;
            }
            return out;""")

    def error(self, name):
        return self.driver.find_element(By.ID, self.control(name).get_attribute("id") + "-error").text

    def drop(self, paths):
        self.driver.find_element(By.ID, "file-input").send_keys("\n".join(paths))
        deadline = time.time() + TIMEOUT
        while time.time() < deadline:
            if (self.driver.find_element(By.ID, "drop-section").get_attribute("aria-busy") == "false"
                    and len(self.results()) == len(paths)):
                return self.results()
            time.sleep(0.1)
        raise AssertionError("the drop did not end: " + self.text("status"))

    def results(self):
        return self.driver.execute_script("""
            return Array.from(document.querySelectorAll('#results > li')).map((li) => {
              const a = li.querySelector('a[download]');
              const m = li.querySelector('.messages');
              const pre = li.querySelector('pre');
              return {line: li.querySelector('.line').textContent,
                      messages: m ? m.textContent : '',
                      download: a ? a.getAttribute('download') : null,
                      report: pre ? pre.textContent : null,
                      roll: !!li.querySelector('details.roll.has-roll')};
            });""")

    def download(self, link, name):
        """Clicks the link and returns the bytes of the file it saves (into
        a folder of its own)."""
        self.saved += 1
        folder = os.path.join(self.downloads, str(self.saved))
        os.makedirs(folder)
        self.driver.execute_cdp_cmd("Browser.setDownloadBehavior",
                                    {"behavior": "allow", "downloadPath": folder})
        self.driver.execute_script("arguments[0].scrollIntoView()", link)
        link.click()
        path = os.path.join(folder, name)
        deadline = time.time() + TIMEOUT
        again = time.time() + 3
        while time.time() < deadline:
            if again and time.time() > again and not os.listdir(folder):
                # Now and then headless Chromium lets a click on a download
                # go by (one in twenty); a user clicks again.
                link.click()
                again = None
            if os.path.exists(path) and not any(n.endswith(".crdownload") for n in os.listdir(folder)):
                with open(path, "rb") as f:
                    return f.read()
            time.sleep(0.05)
        raise AssertionError("no download of " + name + ": " + str(os.listdir(folder)))

    def downloaded_songs(self):
        """Every song link clicked: {output path: bytes}, each saved under
        the name its link gives."""
        songs = {}
        for a in self.driver.find_elements(By.CSS_SELECTOR, "#results a[download]"):
            songs[a.get_attribute("data-output")] = self.download(a, a.get_attribute("download"))
        return songs

    def exported(self):
        return self.download(self.driver.find_element(By.ID, "export"), "quilmo.ini")


def cli_batch(files, sets, folder, lang="C.UTF-8", ini=None):
    """quilmo batch over copies of files in folder: its lines, the message
    lines of each file (by its name), and the outputs."""
    os.makedirs(folder)
    names = []
    for path in files:
        names.append(os.path.basename(path))
        if os.path.getsize(path) > 1 << 30:
            # Larger than the command line takes: linked, not copied.
            os.symlink(path, os.path.join(folder, names[-1]))
        else:
            shutil.copy(path, os.path.join(folder, names[-1]))
    args = ["batch", *names, "--yes"]
    if ini:
        shutil.copy(ini, os.path.join(folder, "quilmo.ini"))
    else:
        open(os.path.join(folder, "quilmo.ini"), "wb").close()
    for s in sets:
        args += ["--set", s]
    r = run(*args, cwd=folder, lang=lang)
    return r, messages_of(r, names)


def messages_of(r, names):
    """The message lines of each file of a batch's run r, by its name."""
    messages = {n: [] for n in names}
    for line in r.stderr.splitlines():
        for n in names:
            if line.startswith("quilmo: " + n + ": "):
                messages[n].append(line[len("quilmo: " + n + ": "):])
                break
    return messages


def read_ini_value(path, key):
    with open(path, "rb") as f:
        for line in f.read().decode().splitlines():
            if line.startswith(key + "="):
                return line.split("=", 1)[1]
    return None


class PageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = Server()
        cls.page = Page(cls.server.url)
        cls.scratch = tempfile.mkdtemp(prefix="quilmo-web-")
        cls.songs = os.path.join(cls.scratch, "songs")
        os.makedirs(cls.songs)
        subprocess.run([TEST_SONGS, "7", "60", cls.songs], check=True)
        cls.broken = os.path.join(cls.songs, "broken.mid")
        with open(cls.broken, "wb") as f:
            f.write(b"this is no song\n")
        # Songs whose header the converter reads in its own way: format 2,
        # and an SMPTE division (25 frames of 40 ticks).
        cls.odd_headers = []
        for name, at, value in (("format2.mid", 8, b"\x00\x02"), ("smpte.mid", 12, b"\xe7\x28")):
            with open(os.path.join(cls.songs, "gen-004.mid"), "rb") as f:
                song = bytearray(f.read())
            song[at:at + 2] = value
            cls.odd_headers.append(os.path.join(cls.songs, name))
            with open(cls.odd_headers[-1], "wb") as f:
                f.write(song)

    @classmethod
    def tearDownClass(cls):
        cls.page.close()
        cls.server.close()
        shutil.rmtree(cls.scratch, ignore_errors=True)
        shutil.rmtree(CONFIG_HOME, ignore_errors=True)

    def setUp(self):
        self.page.driver.find_element(By.ID, "defaults").click()
        self.page.wait_ready()

    def folder(self, name):
        return os.path.join(self.scratch, self.id().rsplit(".", 1)[-1] + "-" + name)

    def assert_same_as_cli(self, files, sets, lang="C.UTF-8", page=None, ini=None, cli_files=None,
                           folder=None, cli_says=None):
        """Drops files on the page and runs quilmo batch on them (or on
        cli_files, of the same names) with sets: the same lines, messages and
        outputs, byte for byte; each output also equals what quilmo convert
        writes. cli_says: {name: the command line's messages} for a file that
        meets a fault of its own there. Returns the page's results and the
        command line's folder."""
        page = page or self.page
        results = page.drop(files)
        folder = folder or self.folder("cli")
        r, messages = cli_batch(cli_files or files, sets, folder, lang=lang, ini=ini)
        self.assertEqual([x["line"] for x in results], r.stdout.splitlines())
        in_order = [line.split(" -> ")[0].split(": ")[0] for line in r.stdout.splitlines()]
        for result, name in zip(results, in_order):
            if name in (cli_says or {}):
                self.assertEqual(messages[name], cli_says[name], name)
            else:
                self.assertEqual(result["messages"].splitlines(), messages[name], name)
        songs = page.downloaded_songs()
        self.assertEqual(len(songs), sum(1 for x in results if x["download"]))
        for output, data in songs.items():
            with open(os.path.join(folder, output), "rb") as f:
                self.assertEqual(data, f.read(), output)
            # quilmo convert of the same input writes the same bytes.
            source = [x["line"] for x in results if " -> %s: " % output in x["line"]][0].split(" -> ")[0]
            out = os.path.join(folder, "convert.out")
            args = ["convert", os.path.join(folder, source), out, "--yes"]
            if ini:
                args += ["--ini", os.path.join(folder, "quilmo.ini")]
            for s in sets:
                args += ["--set", s]
            self.assertEqual(run(*args, lang=lang).returncode, 0)
            with open(out, "rb") as f:
                self.assertEqual(data, f.read(), source)
        return results, folder

    def test_example_and_generated_songs_as_the_command_line_converts_them(self):
        self.page.set("OutSet.TopName", "WB998")
        self.page.set("OutSet.SecName", "fem")
        self.assertEqual(self.page.value("OutSet.SecName"), ".fem")
        # The list the output dialog offers beside free text.
        self.assertEqual(self.page.driver.execute_script(
            "return Array.from(document.getElementById('set-OutSet-SecName').list.options, (o) => o.value)"),
            [".mid", ".fem"])
        files = [EXAMPLE, self.broken] + self.odd_headers + sorted(
            os.path.join(self.songs, n) for n in os.listdir(self.songs) if n.startswith("gen-"))
        results, folder = self.assert_same_as_cli(
            files, ["OutSet.TopName=WB998", "OutSet.SecName=fem"])
        # The warnings for the headers the converter reads in its own way
        # (the same as the command line's, above).
        odd = {x["line"].split(" -> ")[0]: x["messages"] for x in results
               if x["line"].split(" -> ")[0] in ("format2.mid", "smpte.mid")}
        self.assertTrue(odd["format2.mid"].startswith("warning: format 2"), odd)
        self.assertTrue(odd["smpte.mid"].startswith("warning: SMPTE division"), odd)
        converted = [x for x in results if x["download"]]
        self.assertGreater(len(converted), 30)
        # The progress bar went to its end.
        self.assertEqual(self.page.driver.execute_script(
            "const p = document.getElementById('progress'); return [p.value, p.max, p.offsetWidth > 0]"),
            [len(files), len(files), True])
        self.assertTrue(all(x["report"] and x["roll"] for x in converted))
        # The broken file says so, and its line is the command line's.
        broken = [x for x in results if x["line"].startswith("broken.mid")][0]
        self.assertIn("not a Standard MIDI File", broken["messages"])
        # The numbers go on from where the drop left them, as the settings
        # file of the command line says.
        self.assertEqual(self.page.value("OutSet.TopName"),
                         read_ini_value(os.path.join(folder, "quilmo.ini"), "TopName"))
        # One ZIP with every converted file.
        archive = self.page.download(self.page.driver.find_element(By.ID, "zip-link"), "quilmo.zip")
        with zipfile.ZipFile(io.BytesIO(archive)) as z:
            self.assertEqual(sorted(z.namelist()), sorted(x["download"] for x in converted))
            for name in z.namelist():
                with open(os.path.join(folder, name), "rb") as f:
                    self.assertEqual(z.read(name), f.read(), name)
        # Every request the page made was for its own files (the page some
        # times with a lower memory limit in the address).
        self.assertLessEqual({r.split("?")[0] for r in self.server.requests},
                             {"/", "/index.html", "/sw.js", "/manifest.webmanifest", "/fflate-LICENSE.txt",
                              "/icon-192.png", "/icon-512.png"})

    def test_settings_changed_in_the_form_change_the_output_as_set_does(self):
        sets = ["OutSet.SecName=.mid", "OutSet.OutDir=out", "ChgSet.Dif_tt=200", "ChgSet.CH10=CHECKED",
                "ChgSet.Dif_ch=3", "ChgSet.Dif_max=500", "VolSet.CH_FM=CHECKED", "VolSet.CH_VM=50",
                "OutSet.SortDwn=CHECKED"]
        for s in sets:
            name, value = s.split("=")
            self.page.set(name, value if value not in ("CHECKED", "UNCHECKED") else value == "CHECKED")
        for s in sets:
            name, value = s.split("=")
            self.assertEqual(self.page.value(name), value, name)
        self.assertEqual(self.page.value("OutSet.SortUp"), "UNCHECKED")
        files = [EXAMPLE, os.path.join(self.songs, "gen-003.mid"), os.path.join(self.songs, "gen-004.mid")]
        results, folder = self.assert_same_as_cli(files, sets)
        # Descending, into out/ (the ZIP keeps the folder).
        self.assertTrue(results[0]["line"].startswith("gen-004.mid -> out/"), results[0]["line"])
        with open(os.path.join(TOP, "examples", "example.expected.fem"), "rb") as f:
            default = f.read()
        with open(os.path.join(folder, "out", "example.mid"), "rb") as f:
            self.assertNotEqual(f.read(), default)

    def test_a_refused_value_says_what_set_says_and_changes_nothing(self):
        for name, value in (("ChgSet.Dif_tt", "5000"), ("OutSet.TopName", "AB12"),
                            ("VolSet.CH03V", "-1"), ("OutSet.SecName", "x" * 15)):
            before = self.page.values()
            stored = self.page.exported()
            self.page.set(name, value)
            r = run("settings", "--set", name + "=" + value)
            self.assertEqual(r.returncode, 2)
            self.assertTrue(self.page.error(name))
            self.assertIn(self.page.error(name), r.stderr)
            self.assertEqual(self.page.control(name).get_attribute("aria-invalid"), "true")
            # What was typed stays to be mended; the settings are as they were.
            self.assertEqual(self.page.values(), dict(before, **{name: value}))
            self.assertEqual(self.page.exported(), stored)
            self.page.set(name, before[name])
            self.assertEqual(self.page.error(name), "")
            self.assertIsNone(self.page.control(name).get_attribute("aria-invalid"))

    def test_a_drop_is_held_while_a_setting_is_refused(self):
        song = os.path.join(self.songs, "gen-004.mid")
        self.page.set("OutSet.SecName", ".fem")
        before = self.page.drop([song])
        for name, value, label, tab in (("ChgSet.Dif_tt", "5000", "Same-note time", True),
                                        ("OutSet.TopName", "AB", "Prefix and number", True),
                                        # Still being typed when the files come.
                                        ("ChgSet.Dif_tt", "5000", "Same-note time", False)):
            c = self.page.control(name)
            c.send_keys(Keys.CONTROL, "a")
            c.send_keys(value, *([Keys.TAB] if tab else []))
            self.page.driver.find_element(By.ID, "file-input").send_keys(EXAMPLE)
            self.page.wait_ready()
            self.assertEqual(self.page.text("status"), 'Not converted: the setting "%s" was refused. '
                             "Mend it, then drop the files again." % label)
            self.assertEqual(self.page.results(), before)
            self.assertEqual(self.page.control(name).get_attribute("aria-invalid"), "true")
            self.assertEqual(self.page.driver.switch_to.active_element.get_attribute("id"), c.get_attribute("id"))
            self.page.set(name, "30" if name == "ChgSet.Dif_tt" else "")
        # Mended, the drop converts with the value shown.
        self.page.set("ChgSet.Dif_tt", "200")
        self.assert_same_as_cli([EXAMPLE], ["OutSet.SecName=.fem", "ChgSet.Dif_tt=200"])

    def test_an_import_without_settings_changes_nothing_and_one_with_some_says_which(self):
        folder = self.folder("ini")
        os.makedirs(folder)
        song = os.path.join(folder, "song.ini")
        shutil.copy(EXAMPLE, song)
        empty = os.path.join(folder, "empty.ini")
        open(empty, "wb").close()
        foreign = os.path.join(folder, "foreign.ini")
        with open(foreign, "wb") as f:
            f.write(b"[Other]\r\nTopName=QQ001\r\n[OutSet]\r\nTopNam=QQ001\r\n")
        for a in ("OutSet.TopName=WB001", "OutSet.SecName=.fem", "ChgSet.Dif_tt=77"):
            self.page.set(*a.split("="))
        before, stored = self.page.values(), self.page.exported()
        for path in (song, empty, foreign):
            self.page.driver.find_element(By.ID, "import").send_keys(path)
            self.page.wait_ready()
            self.assertEqual(self.page.text("settings-status"),
                             "%s holds no settings: nothing was changed." % os.path.basename(path))
            self.assertEqual(self.page.values(), before)
            self.assertEqual(self.page.exported(), stored)
        # Two settings: those are named, the others are as the program reads
        # such a file (its defaults).
        part = os.path.join(folder, "part.ini")
        with open(part, "wb") as f:
            f.write(b"[OutSet]\r\nTopName=PT001\r\n[ChgSet]\r\nDif_ch=4\r\n")
        self.page.driver.find_element(By.ID, "import").send_keys(part)
        self.page.wait_ready()
        self.assertEqual(self.page.text("settings-status").splitlines(), [
            "settings read from part.ini",
            "It held only these: Prefix and number, Output channel. "
            "The others are at their defaults."])
        self.assertEqual([self.page.value(n) for n in ("OutSet.TopName", "ChgSet.Dif_ch", "OutSet.SecName",
                                                       "ChgSet.Dif_tt")], ["PT001", "4", "", "30"])
        self.assert_same_as_cli([EXAMPLE], [], ini=part)

    def test_an_imported_quilmo_ini_is_read_as_the_program_reads_it_and_exported_back(self):
        ini = os.path.join(self.scratch, "import", "quilmo.ini")
        os.makedirs(os.path.dirname(ini), exist_ok=True)
        with open(ini, "wb") as f:
            f.write(b"; kept by hand\r\n[OutSet]\r\nTopName=XY010\r\nSecName=.mid\r\nSortDwn=CHECKED\r\n"
                    b"SortUp=UNCHECKED\r\n[ChgSet]\r\nDif_ch=5\r\nCH10=CHECKED\r\nDif_tt=77\r\n"
                    b"Dif_del=5000\r\nEndT_F=on\r\n"
                    b"[VolSet]\r\nCH_FM=CHECKED\r\nCH_VM=150\r\n[Other]\r\nkept=1\r\n")
        self.page.driver.find_element(By.ID, "import").send_keys(ini)
        self.page.wait_ready()
        self.assertIn("quilmo.ini", self.page.text("settings-status"))
        listed = run("settings", "--ini", ini)
        # The hand-edited values are said as the command line says them (the
        # values every run overrides are the command line's own lines).
        odd = [line.split(ini + ": ", 1)[1] for line in listed.stderr.splitlines()
               if "every run starts" not in line]
        self.assertEqual(len(odd), 2, listed.stderr)
        said = self.page.text("settings-status").splitlines()
        self.assertEqual(said[1], "It held only these: Prefix and number, Extension, Order: by name, A to Z, "
                         "Order: by name, Z to A, Channels to convert: 10, End time from the song's own end, "
                         "Same-note time, Early release, Output channel, Master volume, Master volume %. "
                         "The others are at their defaults.")
        self.assertEqual(said[2:], odd)
        printed = {}
        section = None
        for line in listed.stdout.splitlines():
            if line.startswith("["):
                section = line.strip("[]")
            elif section != "MainSet":
                key, value = line.split("=", 1)
                printed[section + "." + key] = value
        self.assertEqual(self.page.values(), printed)
        # A drop with these settings converts as quilmo batch does with the file.
        self.assert_same_as_cli([EXAMPLE, os.path.join(self.songs, "gen-010.mid")], [], ini=ini)
        # The export is the file as a save rewrites it: foreign lines kept,
        # the number moved on, and it reads back to the same settings.
        exported = self.page.exported()
        self.assertIn(b"[Other]\r\nkept=1\r\n", exported)
        self.assertIn(b"TopName=XY012\r\n", exported)
        again = os.path.join(self.scratch, "export.ini")
        with open(again, "wb") as f:
            f.write(exported)
        self.assertEqual(run("settings", "--ini", again).stdout.replace("XY012", "XY010"),
                         run("settings", "--ini", ini).stdout)
        # Kept in the browser's storage: a reload starts from them.
        self.page.open(self.server.url)
        self.assertEqual(self.page.value("OutSet.TopName"), "XY012")
        self.assertEqual(self.page.value("ChgSet.Dif_ch"), "5")
        # A UTF-16 file is not read, as the command line says.
        wide = os.path.join(self.scratch, "import", "wide.ini")
        with open(wide, "wb") as f:
            f.write("[OutSet]\r\nTopName=ZZ001\r\n".encode("utf-16"))
        self.page.driver.find_element(By.ID, "import").send_keys(wide)
        self.page.wait_ready()
        said = run("settings", "--ini", wide).stderr.strip()
        self.assertEqual(self.page.text("settings-status").splitlines(),
                         [said.replace(wide, "wide.ini")[len("quilmo: "):], "Nothing was changed."])
        self.assertEqual(self.page.value("OutSet.TopName"), "XY012")

    def test_hundreds_of_files_never_hold_the_page_up(self):
        import drop_timing
        sets = drop_timing.write_sets(self.folder("sets"), TEST_SONGS)
        for name, paths in sets.items():
            page = Page(self.server.url)
            try:
                page.set("OutSet.SecName", ".fem")
                t = drop_timing.page_drop(page.driver, paths)
                # No task of the main thread over 100 ms, and the progress bar
                # painted on its way, in steps of a few files.
                self.assertLess(t["longest_ms"], 100, name)
                painted = sorted(set(t["painted"]) | {len(paths)})
                self.assertGreaterEqual(len([v for v in painted if 0 < v < len(paths)]), 3, name)
                self.assertLessEqual(max(b - a for a, b in zip(painted, painted[1:])), len(paths) // 4,
                                     (name, painted))
                self.assertEqual(len(page.results()), len(paths))
                # The rolls are drawn when opened.
                rolls = page.driver.find_elements(By.CSS_SELECTOR, "#results details.roll.has-roll")
                self.assertTrue(rolls)
                self.assertEqual(page.driver.find_elements(By.CSS_SELECTOR, "#results details.roll img"), [])
                page.driver.execute_script("arguments[0].open = true", rolls[-1])
                WebDriverWait(page.driver, TIMEOUT).until(lambda d: rolls[-1].find_elements(
                    By.CSS_SELECTOR, "img[alt]") and d.execute_script(
                        "return arguments[0].querySelector('img').naturalWidth > 0", rolls[-1]))
            finally:
                page.close()
            if name.startswith("200"):
                cli = drop_timing.batch_seconds(QUILMO, paths, self.folder("cli"))
                self.assertLess(t["seconds"], 10 * cli + 0.5, (t["seconds"], cli))

    def test_a_first_drop_under_the_defaults_converts_each_song_under_its_own_name(self):
        # The command line refuses to write a song over itself (a batch of
        # nothing but such files says so once, status 2) ...
        r, messages = cli_batch([EXAMPLE], [], self.folder("cli"))
        self.assertEqual(r.returncode, 2, r.stderr)
        self.assertIn("every output name would be its input's", r.stderr)
        self.assertEqual(messages["example.mid"], [])
        # ... but the page's copy is no user's file: the song is converted and
        # offered under its own name, and a file that is no song says so. A
        # song whose header the converter reads in its own way is warned of
        # as convert warns of it, though its output replaced the copy.
        song = os.path.join(self.songs, "gen-004.mid")
        warned = {}
        for odd in self.odd_headers:
            r = run("convert", odd, os.path.join(self.scratch, "odd-header.mid"), "--yes")
            warned[os.path.basename(odd)] = "\n".join(messages_of(r, [odd])[odd])
        for out_dir, prefix in (("", ""), (".", "./")):
            self.page.set("OutSet.OutDir", out_dir)
            results = self.page.drop([EXAMPLE, self.broken, song] + self.odd_headers)
            self.assertEqual([x["line"] for x in results], [
                "broken.mid -> %sbroken.mid: not converted" % prefix,
                "example.mid -> %sexample.mid: converted" % prefix,
                "format2.mid -> %sformat2.mid: converted" % prefix,
                "gen-004.mid -> %sgen-004.mid: converted" % prefix,
                "smpte.mid -> %ssmpte.mid: converted" % prefix])
            self.assertEqual(results[0]["messages"], "not a Standard MIDI File")
            self.assertEqual(self.page.text("status"), "4 of 5 converted.")
            self.assertEqual([x["download"] for x in results],
                             [None, "example.mid", "format2.mid", "gen-004.mid", "smpte.mid"])
            for x in (results[2], results[4]):
                name = x["download"]
                self.assertTrue(warned[name], name)
                self.assertEqual(x["messages"], warned[name], name)
            self.assertTrue(results[1]["report"] and results[1]["roll"])
            songs = self.page.downloaded_songs()
            for source in (EXAMPLE, song):
                out = os.path.join(self.scratch, "own-name.mid")
                self.assertEqual(run("convert", source, out, "--yes").returncode, 0)
                with open(out, "rb") as f:
                    self.assertEqual(songs[prefix + os.path.basename(source)], f.read(), source)

    def test_files_of_one_name_from_two_folders_are_both_converted(self):
        other = os.path.join(self.scratch, "other")
        os.makedirs(other, exist_ok=True)
        shutil.copy(os.path.join(self.songs, "gen-003.mid"), os.path.join(other, "example.mid"))
        self.page.set("OutSet.SecName", ".fem")
        results = self.page.drop([EXAMPLE, os.path.join(other, "example.mid")])
        self.assertEqual(sorted(x["line"] for x in results),
                         ["2/example.mid -> 2/example.fem: converted",
                          "example.mid -> example.fem: converted"])
        songs = self.page.downloaded_songs()
        for name, source in (("example.fem", EXAMPLE), ("2/example.fem", os.path.join(other, "example.mid"))):
            out = os.path.join(self.scratch, "one-name.fem")
            self.assertEqual(run("convert", source, out, "--yes", "--set", "OutSet.SecName=.fem").returncode, 0)
            with open(out, "rb") as f:
                self.assertEqual(songs[name], f.read(), name)

    def test_a_file_named_as_a_folder_of_copies_keeps_its_name(self):
        # Three files x.mid and the files "2" and "3": the copies of x.mid
        # go into the folders 4 and 5, and the drop converts as quilmo batch
        # does over that layout.
        sources = {}
        for i, folder in enumerate(("a", "b", "c")):
            path = os.path.join(self.folder(folder), "x.mid")
            os.makedirs(os.path.dirname(path))
            shutil.copy(os.path.join(self.songs, "gen-%03d.mid" % (11 + i)), path)
            sources[folder] = path
        for name, song in (("2", "gen-014.mid"), ("3", EXAMPLE)):
            sources[name] = os.path.join(self.folder("named"), name)
            os.makedirs(os.path.dirname(sources[name]), exist_ok=True)
            shutil.copy(os.path.join(self.songs, song), sources[name])
        self.page.set("OutSet.SecName", ".fem")
        results = self.page.drop([sources[k] for k in ("a", "b", "2", "c", "3")])
        layout = {"x.mid": "a", "4/x.mid": "b", "2": "2", "5/x.mid": "c", "3": "3"}
        folder = self.folder("cli")
        for name, source in layout.items():
            os.makedirs(os.path.dirname(os.path.join(folder, name)), exist_ok=True)
            shutil.copy(sources[source], os.path.join(folder, name))
        open(os.path.join(folder, "quilmo.ini"), "wb").close()
        r = run("batch", *layout, "--yes", "--set", "OutSet.SecName=.fem", cwd=folder)
        self.assertEqual([x["line"] for x in results], r.stdout.splitlines())
        messages = messages_of(r, layout)
        for x in results:
            self.assertEqual(x["messages"].splitlines(), messages[x["line"].split(" -> ")[0]])
        songs = self.page.downloaded_songs()
        written = [os.path.relpath(os.path.join(d, n), folder)
                   for d, _, names in os.walk(folder) for n in names if n.endswith(".fem")]
        self.assertEqual(sorted(songs), sorted(written))
        self.assertIn("5/x.fem", songs)
        for output, data in songs.items():
            with open(os.path.join(folder, output), "rb") as f:
                self.assertEqual(data, f.read(), output)

    def test_a_song_too_big_for_the_module_is_out_of_memory_and_the_next_ones_convert(self):
        # The page reports its memory limit: the build's, or a lower one that
        # the address asks for (which keeps this test quick).
        self.assertIn("2048 MiB", self.page.text("memory-limit"))
        # A song of 24 MB of notes needs more than 64 MiB (its bytes, what it
        # becomes and its notes for the roll); the command line fails a song
        # larger than it takes (1 GiB, a sparse file here) in the same line,
        # with the words every command says that limit in.
        big = os.path.join(self.folder("page"), "big.mid")
        os.makedirs(os.path.dirname(big))
        notes = b"\x01\x3c\x40\x01\x3c\x00" * 4000000
        body = b"\x00\x90\x3c\x40" + notes + b"\x00\xff\x2f\x00"
        with open(big, "wb") as f:
            f.write(b"MThd\x00\x00\x00\x06\x00\x00\x00\x01\x01\xe0MTrk" + len(body).to_bytes(4, "big") + body)
        huge = os.path.join(self.folder("cli-song"), "big.mid")
        os.makedirs(os.path.dirname(huge))
        with open(huge, "wb") as f:
            f.write(b"MThd\x00\x00\x00\x06\x00\x00\x00\x01\x01\xe0")
            f.truncate((1 << 30) + 1)
        song = os.path.join(self.songs, "gen-003.mid")
        for language, lang, words, limit in (
                ("en-US", "C.UTF-8", "out of memory", "larger than 1 GiB, which is not read"),
                ("ja", "ja_JP.UTF-8", "メモリ確保失敗！", "1 GiB を超えるため読みません")):
            page = Page(self.server.url + "?memory=64", language=language)
            try:
                self.assertIn("64 MiB", page.text("memory-limit"))
                page.set("OutSet.SecName", ".fem")
                results, _ = self.assert_same_as_cli(
                    [EXAMPLE, big, song], ["OutSet.SecName=.fem"], lang=lang, page=page,
                    cli_files=[EXAMPLE, huge, song], folder=self.folder("cli-" + language),
                    cli_says={"big.mid": [limit]})
                said = {x["line"].split(" -> ")[0]: x for x in results}
                self.assertEqual(said["big.mid"]["messages"], words)
                self.assertEqual([n for n, x in said.items() if x["download"]], ["example.mid", "gen-003.mid"])
                # The next drop converts too.
                self.assertEqual(page.drop([big, EXAMPLE]),
                                 [said["big.mid"], said["example.mid"]])
            finally:
                page.close()

    def test_a_module_that_stops_is_started_again_with_the_settings_shown(self):
        # A copy of the page whose module stops, as an abort leaves it, when
        # a drop holds a file named stop.mid: it throws from then on.
        site = os.path.join(self.scratch, "stopping-site")
        shutil.copytree(SITE, site)
        with open(os.path.join(site, "index.html"), encoding="utf-8") as f:
            text = f.read()
        call = "  api.quilmo_convert_drop();"
        self.assertEqual(text.count(call), 1)
        text = text.replace(call, """
  if (names.some((n) => n.endsWith('stop.mid'))) {
    for (const name of Object.keys(api)) api[name] = () => { throw 162609344; };
    throw new WebAssembly.RuntimeError('Aborted()');
  }
""" + call)
        with open(os.path.join(site, "index.html"), "w", encoding="utf-8") as f:
            f.write(text)
        server = Server(site)
        page = Page(server.url)
        try:
            sets = ["OutSet.TopName=RS001", "OutSet.SecName=.fem"]
            for a in sets:
                page.set(*a.split("="))
            stop = os.path.join(self.folder("stop"), "stop.mid")
            os.makedirs(os.path.dirname(stop))
            shutil.copy(EXAMPLE, stop)
            page.driver.find_element(By.ID, "file-input").send_keys(stop)
            page.wait_ready()
            self.assertEqual(page.text("status"), "The converter stopped: Aborted() "
                             "It was started again, with the settings shown.")
            self.assertEqual(page.value("OutSet.TopName"), "RS001")
            # The fresh module converts the next drop as the form says.
            results, _ = self.assert_same_as_cli(
                [EXAMPLE, os.path.join(self.songs, "gen-003.mid")], sets, page=page)
            self.assertTrue(results[0]["line"].startswith("example.mid -> RS001"), results[0]["line"])
        finally:
            page.close()
            server.close()

    def test_an_import_is_read_within_16_mib_and_whole_or_not_at_all(self):
        folder = self.folder("ini")
        os.makedirs(folder)

        def settings_file(name, size):
            path = os.path.join(folder, name)
            with open(path, "wb") as f:
                f.write(b"[OutSet]\r\nTopName=ZZ001\r\nSecName=.mid\r\n")
                f.write(b";" * (size - f.tell() - 2) + b"\r\n")
            return path

        limit = 16 << 20
        within, over = settings_file("within.ini", limit), settings_file("over.ini", limit + 1)
        # Lines of its own, which only the file keeps.
        kept = os.path.join(folder, "kept.ini")
        with open(kept, "wb") as f:
            f.write(b"[Other]\r\nkept=1\r\n[OutSet]\r\nSecName=.mid\r\n")
        sets = ["OutSet.TopName=WB001", "OutSet.SecName=.fem"]
        # A module held to 16 MiB cannot hold a 16 MiB file beside itself,
        # however its reader copies it, and still converts the example.
        memory = Page(self.server.url + "?memory=16")
        try:
            for page, ini, said in (
                    (self.page, over, "over.ini: larger than 16 MiB, the most a settings file may hold: not read."),
                    # A file the module's memory cannot hold changes nothing.
                    (memory, within, "within.ini: out of memory")):
                page.driver.find_element(By.ID, "import").send_keys(kept)
                page.wait_ready()
                for a in sets:
                    page.set(*a.split("="))
                before, stored = page.values(), page.exported()
                self.assertIn(b"[Other]\r\nkept=1\r\n", stored)
                page.driver.find_element(By.ID, "import").send_keys(ini)
                page.wait_ready()
                self.assertEqual(page.text("settings-status"), said)
                self.assertEqual(page.values(), before)
                self.assertEqual(page.exported(), stored)
                results, _ = self.assert_same_as_cli([EXAMPLE], sets, page=page,
                                                     folder=self.folder("cli-" + os.path.basename(ini)))
                self.assertEqual(results[0]["line"], "example.mid -> WB001example.fem: converted")
        finally:
            memory.close()
        # 16 MiB itself is read.
        self.page.driver.find_element(By.ID, "import").send_keys(within)
        self.page.wait_ready()
        self.assertEqual(self.page.text("settings-status").splitlines(), [
            "settings read from within.ini", "It held only these: Prefix and number, Extension. "
            "The others are at their defaults."])
        self.assertEqual(self.page.value("OutSet.TopName"), "ZZ001")

    def test_the_form_speaks_a_users_words_in_the_dialogs_groups_and_fits_a_phone(self):
        internal = re.compile(r"[A-Z][a-z]+Set\.|CH_|Sort(Up|Dwn|Nul)|Dif_|CH\d\dV|batch|sub-directory"
                              r"|バッチ|サブディレクトリ")
        words = """return Array.from(document.querySelectorAll(
            '#settings label, #settings legend, #settings summary, #settings .hint, #settings button'),
            (e) => e.textContent)"""

        def wrapped(page):
            return page.driver.execute_script("""
                    return Array.from(document.querySelectorAll(
                        '#settings label, #settings legend, #settings summary, #settings button, .buttons > *'))
                      .filter((e) => e.checkVisibility())
                      .filter((e) => { const r = document.createRange(); r.selectNodeContents(e);
                                       const lines = new Set(Array.from(r.getClientRects(), (c) => Math.round(c.top)));
                                       return lines.size > 1; })
                      .map((e) => e.textContent)
                      .concat(Array.from(document.querySelectorAll('#settings label[for]'))
                        .filter((l) => l.checkVisibility())
                        .filter((l) => { const a = l.getBoundingClientRect(), b = l.control.getBoundingClientRect();
                                         return b.bottom < a.top || b.top > a.bottom; })
                        .map((l) => 'apart from its box: ' + l.textContent));""")

        self.assertEqual(wrapped(self.page), [])  # at the desktop's width
        for language in ("en-US", "ja"):
            page = Page(self.server.url, language=language, width=390, height=844)
            try:
                said = page.driver.execute_script(words)
                self.assertEqual([w for w in said if internal.search(w)], [], language)
                # Each unit once, beside its box, never in the label too.
                self.assertEqual([w for w in said if re.search(r"\((ms|%)\)", w)], [])
                self.assertEqual(page.driver.execute_script(
                    "return document.querySelectorAll('#set-ChgSet-Dif_tt ~ .unit').length"), 1)
                # No label, legend or button wraps onto a second line.
                self.assertEqual(wrapped(page), [], language)
                self.assertLessEqual(page.driver.execute_script(
                    "return document.documentElement.scrollWidth - document.documentElement.clientWidth"), 0)
                # Each channel's volume is folded away until asked for.
                self.assertEqual(page.driver.execute_script(
                    "return arguments[0].checkVisibility()", page.control("VolSet.CH03V")), False)
                if language == "ja":
                    # The dialogs' own texts.
                    for control, text in (("OutSet.TopName", "出力ファイル名先頭追加"),
                                          ("ChgSet.Dif_ch", "出力チャンネル(1-16)"),
                                          ("OutSet.SortDwn", "降順"), ("VolSet.CH_BPH", "バンポット補正")):
                        self.assertEqual(page.driver.find_element(
                            By.CSS_SELECTOR, "label[for='%s']" % page.control(control).get_attribute("id")).text, text)
                    self.assertEqual(page.driver.find_element(By.CSS_SELECTOR, "details.volumes summary").text,
                                     "音量詳細設定")
            finally:
                page.close()
        page = self.page
        # Restore, export and import come before the settings.
        self.assertTrue(page.driver.execute_script(
            "return !!(document.getElementById('import').compareDocumentPosition("
            "document.getElementById('settings')) & Node.DOCUMENT_POSITION_FOLLOWING)"))
        self.assertLess(page.driver.execute_script("return document.getElementById('settings').offsetHeight"),
                        2400)
        self.assertIn("Windows program", page.driver.find_element(By.ID, "set-ChgSet-Dif_min-hint").text)
        # The channels' buttons.
        channels = ["ChgSet.CH%02d" % n for n in range(1, 17)]
        for button, expected in (("None", []), ("All", list(range(1, 17))),
                                 ("All but 10", [n for n in range(1, 17) if n != 10])):
            page.driver.find_element(By.XPATH, "//fieldset[contains(@class, 'channels')]//button[.='%s']"
                                     % button).click()
            page.wait_ready()
            values = page.values()
            self.assertEqual([n for n in range(1, 17) if values[channels[n - 1]] == "CHECKED"], expected, button)
        page.driver.find_element(By.XPATH, "//fieldset[contains(@class, 'channels')]//button[.='None']").click()
        page.set("ChgSet.CH03", True)
        page.set("VolSet.CH03", True)
        page.set("VolSet.CH03V", "150")
        page.set("OutSet.SecName", ".fem")
        sets = ["ChgSet.CH%02d=UNCHECKED" % n for n in range(1, 17) if n != 3] + [
            "VolSet.CH03=CHECKED", "VolSet.CH03V=150", "OutSet.SecName=.fem"]
        self.assert_same_as_cli([EXAMPLE, os.path.join(self.songs, "gen-004.mid")], sets)

    def test_every_control_has_a_label_and_the_page_fits_a_phone(self):
        unlabelled = self.page.driver.execute_script("""
            return Array.from(document.querySelectorAll('input, button, select, textarea, a[href]'))
              .filter((e) => !(e.labels && e.labels.length) && !e.getAttribute('aria-label')
                             && !e.textContent.trim())
              .map((e) => e.id || e.outerHTML);""")
        self.assertEqual(unlabelled, [])
        # The keyboard reaches the file input and the settings (of a page
        # without results, whose links would come first).
        self.page.open(self.server.url)
        reached = set()
        for _ in range(12):
            ActionChains(self.page.driver).send_keys(Keys.TAB).perform()
            reached.add(self.page.driver.switch_to.active_element.get_attribute("id"))
        self.assertIn("file-input", reached)
        self.assertIn("set-OutSet-TopName", reached)
        phone = Page(self.server.url, width=390, height=844)
        try:
            phone.drop([EXAMPLE])
            overflow = phone.driver.execute_script(
                "return document.documentElement.scrollWidth - document.documentElement.clientWidth")
            self.assertLessEqual(overflow, 0)
        finally:
            phone.close()

    def test_the_page_opens_from_file_and_speaks_japanese_under_a_japanese_browser(self):
        page = Page("file://" + os.path.join(os.path.abspath(SITE), "index.html"), language="ja")
        try:
            self.assertEqual(page.driver.find_element(By.TAG_NAME, "html").get_attribute("lang"), "ja")
            page.set("OutSet.SecName", ".fem")
            self.assert_same_as_cli([EXAMPLE, self.broken], ["OutSet.SecName=.fem"],
                                    lang="ja_JP.UTF-8", page=page)
            results = page.results()
            self.assertIn("スタンダードMIDIファイルではありません", results[0]["messages"])
            # The player's controls speak Japanese too.
            player = page.driver.find_element(By.CSS_SELECTOR, "#results .player")
            self.assertEqual(player.find_element(By.TAG_NAME, "legend").text, "試聴")
            self.assertEqual(player.find_element(By.CSS_SELECTOR, ".play").text, "再生")
            self.assertEqual(player.find_element(By.CSS_SELECTOR, "label[for^=listen-input-]").text, "変換前")
            self.assertEqual(player.find_element(By.CSS_SELECTOR, ".midi-ask").text, "楽器で再生")
            page.set("ChgSet.Dif_tt", "5000")
            r = run("settings", "--set", "ChgSet.Dif_tt=5000", lang="ja_JP.UTF-8")
            self.assertIn(page.error("ChgSet.Dif_tt"), r.stderr)
        finally:
            page.close()

    def test_a_drop_says_when_it_ends_and_axe_finds_nothing_serious(self):
        source = axe_source()
        page = Page(self.server.url)
        try:
            def serious():
                page.driver.execute_script(source)
                found = page.driver.execute_async_script(
                    "const done = arguments[0]; axe.run(document).then((r) => done(r.violations"
                    ".map((v) => [v.id, v.impact, v.nodes.map((n) => n.target.join(' '))])))")
                return [v for v in found if v[1] in ("serious", "critical")]

            self.assertEqual(serious(), [])
            page.set("ChgSet.Dif_tt", "5000")  # a refused value, with its message
            page.driver.find_element(By.ID, "file-input").send_keys(EXAMPLE)
            page.wait_ready()
            self.assertEqual(serious(), [])
            page.set("ChgSet.Dif_tt", "30")
            page.drop([EXAMPLE, os.path.join(self.songs, "gen-004.mid")])
            self.assertEqual(page.text("progress-label"), "Finished")
            self.assertEqual(page.text("status"), "2 of 2 converted.")
            for roll in page.driver.find_elements(By.CSS_SELECTOR, "#results details"):
                page.driver.execute_script("arguments[0].open = true", roll)
            WebDriverWait(page.driver, TIMEOUT).until(
                lambda d: len(d.find_elements(By.CSS_SELECTOR, "#results details.roll img")) == 2)
            self.assertEqual(serious(), [])
        finally:
            page.close()

    def test_without_javascript_the_page_says_what_it_needs(self):
        driver = browser("en-US", script=False)
        try:
            driver.get(self.server.url)
            shown = driver.find_element(By.TAG_NAME, "body").text
            self.assertIn("This page converts with JavaScript, which this browser has turned off", shown)
            self.assertIn("JavaScript を有効にしてください", shown)
            self.assertFalse(driver.find_element(By.TAG_NAME, "main").is_displayed())
        finally:
            driver.quit()

    def test_a_roll_opened_large_zooms_and_moves_along_the_song(self):
        # The picture's own caption of the stretch, in the page's language.
        for language, words in (("en-US", ("Zoom in", " s to ", " s of ", r"shown ([\d.]+) s to ([\d.]+) s")),
                                ("ja", ("拡大", " 秒から ", "全体", r"表示 ([\d.]+) 秒から ([\d.]+) 秒まで"))):
            page = Page(self.server.url, language=language)
            try:
                # The test reads the pictures' text (the page's policy lets no
                # script fetch even its own blobs).
                page.driver.execute_cdp_cmd("Page.setBypassCSP", {"enabled": True})
                page.open(self.server.url)
                page.set("OutSet.SecName", ".fem")
                page.drop([EXAMPLE])
                page.driver.find_element(By.CSS_SELECTOR, "#results .roll-open").click()

                def shown(previous=None):
                    WebDriverWait(page.driver, TIMEOUT).until(
                        lambda d: d.execute_script("const i = document.querySelector('#roll-view img');"
                                                   " return i && i.complete && i.src") not in (None, False, previous))
                    src = page.driver.execute_script("return document.querySelector('#roll-view img').src")
                    svg = page.driver.execute_async_script(
                        "fetch(arguments[0]).then((r) => r.text()).then(arguments[1])", src)
                    line = page.text("roll-range")
                    drawn = re.search(words[3], svg)
                    # The picture's own axis is the stretch the line names.
                    if drawn:
                        for a, b in zip(drawn.groups(), re.findall(r"[\d.]+", line)[:2]):
                            self.assertAlmostEqual(float(a), float(b), delta=0.06)
                    return src, svg, line

                src, svg, line = shown()
                self.assertTrue(page.driver.find_element(By.ID, "roll-dialog").is_displayed())
                self.assertEqual(page.text("roll-zoom-in"), words[0])
                self.assertIn(words[1], line)
                self.assertIn(words[2], line)
                length = float(re.findall(r"[\d.]+", line)[2])
                # The dialog takes the window's width, and the picture is
                # drawn at it.
                self.assertGreater(page.driver.execute_script(
                    "return document.getElementById('roll-view').clientWidth"), 1100)
                # + zooms into the middle half; the picture is drawn afresh for
                # it, its time axis in that stretch.
                page.driver.find_element(By.ID, "roll-view").send_keys("+")
                src, svg, line = shown(src)
                a, b = (float(x) for x in re.findall(r"[\d.]+", line)[:2])
                self.assertAlmostEqual(a, length / 4, delta=0.06)
                self.assertAlmostEqual(b, 3 * length / 4, delta=0.06)
                self.assertTrue(re.search(words[3], svg))
                # The arrow moves on by a fifth; the wheel zooms in at the pointer.
                page.driver.find_element(By.ID, "roll-view").send_keys(Keys.ARROW_RIGHT)
                src, svg, line = shown(src)
                c, d = (float(x) for x in re.findall(r"[\d.]+", line)[:2])
                self.assertAlmostEqual(c - a, (b - a) / 5, delta=0.06)
                page.driver.execute_script(
                    "const v = document.getElementById('roll-view'), r = v.getBoundingClientRect();"
                    "v.dispatchEvent(new WheelEvent('wheel', {deltaY: -100, clientX: r.left, clientY: r.top + 10,"
                    " bubbles: true, cancelable: true}))")
                src, svg, line = shown(src)
                e, f = (float(x) for x in re.findall(r"[\d.]+", line)[:2])
                self.assertAlmostEqual(e, c, delta=0.06)
                self.assertAlmostEqual(f - e, 0.8 * (d - c), delta=0.06)
                # 0 shows the whole song again; Escape closes the dialog.
                page.driver.find_element(By.ID, "roll-view").send_keys("0")
                src, svg, line = shown(src)
                self.assertEqual(float(re.findall(r"[\d.]+", line)[1]), length)
                page.driver.find_element(By.ID, "roll-view").send_keys(Keys.ESCAPE)
                self.assertFalse(page.driver.find_element(By.ID, "roll-dialog").is_displayed())
            finally:
                page.close()

    def test_from_a_host_the_page_installs_and_works_offline_after_its_first_load(self):
        server = Server()
        page = Page(server.url)
        try:
            d = page.driver
            WebDriverWait(d, TIMEOUT).until(lambda d: d.execute_script(
                "return !!navigator.serviceWorker.controller") or d.refresh() or False)
            manifest = d.execute_cdp_cmd("Page.getAppManifest", {})
            self.assertEqual(manifest.get("errors"), [])
            self.assertIn('"display": "standalone"', manifest["data"])
            self.assertEqual(d.execute_cdp_cmd("Page.getInstallabilityErrors", {})["installabilityErrors"], [])
            # The host goes away: the page opens from what it kept and converts.
            server.close()
            page.open(server.url + "?memory=256")
            self.assertIn("256 MiB", page.text("memory-limit"))
            page.set("OutSet.SecName", ".fem")
            results = page.drop([EXAMPLE])
            self.assertEqual(results[0]["line"], "example.mid -> example.fem: converted")
            self.assertEqual({r.split("?")[0] for r in server.requests},
                             {"/", "/index.html", "/sw.js", "/manifest.webmanifest", "/fflate-LICENSE.txt",
                              "/icon-192.png", "/icon-512.png"})
        finally:
            page.close()
        # From file:// no service worker is asked for, and the page works.
        page = Page("file://" + os.path.join(SITE, "index.html"))
        try:
            self.assertFalse(page.driver.execute_script("return !!navigator.serviceWorker.controller"))
            page.set("OutSet.SecName", ".fem")
            self.assertEqual(page.drop([EXAMPLE])[0]["line"], "example.mid -> example.fem: converted")
        finally:
            page.close()

    def test_a_song_too_dense_to_draw_whole_says_so_in_the_pages_terms_and_zooms_in(self):
        # 2048 notes (16 channels, 128 keys) at once, a hundred times in ten
        # seconds: more bars than a roll draws, a part of it less.
        body = bytearray()
        for step in range(100):
            for c in range(16):
                for k in range(128):
                    body += bytes([0, 0x90 | c, k, 64])
            body += bytes([0x60, 0xff, 0x01, 0x00])  # a tenth of a second later
            for c in range(16):
                for k in range(128):
                    body += bytes([0, 0x80 | c, k, 0])
        body += b"\x00\xff\x2f\x00"
        song = os.path.join(self.folder("dense"), "dense.mid")
        os.makedirs(os.path.dirname(song))
        with open(song, "wb") as f:
            f.write(b"MThd\x00\x00\x00\x06\x00\x00\x00\x01\x01\xe0MTrk" + len(body).to_bytes(4, "big") + body)
        note = ("This song has too much to draw at once: open the roll large and zoom in to look at a part of it.")
        page = self.page
        page.set("OutSet.SecName", ".fem")
        page.drop([song])
        WebDriverWait(page.driver, TIMEOUT).until(
            lambda d: d.find_elements(By.CSS_SELECTOR, "#results details.roll .messages"))
        self.assertEqual(page.driver.find_element(By.CSS_SELECTOR, "#results details.roll .messages").text, note)
        page.driver.find_element(By.CSS_SELECTOR, "#results .roll-open").click()
        WebDriverWait(page.driver, TIMEOUT).until(lambda d: d.find_elements(By.CSS_SELECTOR, "#roll-view .messages"))
        self.assertEqual(page.text("roll-view"), note)
        page.driver.find_element(By.ID, "roll-view").send_keys("+")
        WebDriverWait(page.driver, TIMEOUT).until(lambda d: d.execute_script(
            "const i = document.querySelector('#roll-view img'); return i && i.complete"))
        page.driver.find_element(By.ID, "roll-view").send_keys(Keys.ESCAPE)

    # ---- the player and the instrument ----

    def converted_example(self, page):
        """Drops the example (output example.fem) and waits for its roll;
        returns the converted song's channel events as the command line's
        dump reads them, [(seconds, bytes)], and its length in seconds, by
        its tempo map."""
        page.set("OutSet.SecName", ".fem")
        page.drop([EXAMPLE])
        WebDriverWait(page.driver, TIMEOUT).until(lambda d: d.execute_script(
            "const i = document.querySelector('#results .roll-picture img'); return i && i.complete"))
        data = page.downloaded_songs()["example.fem"]
        folder = tempfile.mkdtemp(prefix="quilmo-web-dump-")
        try:
            path = os.path.join(folder, "example.fem")
            with open(path, "wb") as f:
                f.write(data)
            dump = json.loads(run("dump", path, "--json").stdout)
        finally:
            shutil.rmtree(folder, ignore_errors=True)
        division = dump["division"]
        events = dump["chunks"][0]["events"]
        tempos = [(e["tick"], e["data"][0] << 16 | e["data"][1] << 8 | e["data"][2])
                  for e in events if e["status"] == 0xFF and e["type"] == 0x51]

        def seconds(tick):
            at, last, tempo = 0.0, 0, 500000
            for t, value in tempos:
                if t >= tick:
                    break
                at += (t - last) * tempo / 1e6 / division
                last, tempo = t, value
            return at + (tick - last) * tempo / 1e6 / division

        channel = [(seconds(e["tick"]), [e["status"]] + e["data"]) for e in events if 0x80 <= e["status"] < 0xF0]
        self.assertGreater(len(tempos), 1)  # the example changes its tempo
        return channel, seconds(events[-1]["tick"])

    def test_the_example_rendered_offline_sounds_the_converted_notes_at_their_times(self):
        events, length = self.converted_example(self.page)
        rendered = self.page.driver.execute_async_script("""
            const done = arguments[0];
            quilmoPlayer.notesOf(0).then((song) => quilmoPlayer.renderSong(song, 'output')).then((b) => {
              const d = b.getChannelData(0), block = b.sampleRate / 1000, envelope = [];
              for (let i = 0; i + block <= d.length; i += block) {
                let most = 0;
                for (let j = i; j < i + block; ++j) most = Math.max(most, Math.abs(d[j]));
                envelope.push(most);
              }
              done({duration: b.duration, envelope: envelope});
            });""")
        self.assertAlmostEqual(rendered["duration"], length, delta=0.001)
        # An onset: the loudest of the last 10 ms (a period of the lowest
        # keys) rises well above that of the 10 ms before (the voice decays
        # between notes); it starts at the first millisecond louder than
        # those 10 ms before.
        envelope = rendered["envelope"]
        loudest = [max(envelope[max(0, i - 9):i + 1]) for i in range(len(envelope))]
        onsets = []
        for i in range(len(envelope)):
            before = loudest[i - 10] if i >= 10 else 0
            if loudest[i] > 1.3 * before + 0.003 and (not onsets or i - onsets[-1] > 40):
                onsets.append(next(j for j in range(max(0, i - 9), i + 1) if envelope[j] > before))
        starts = []
        for at, data in events:
            if data[0] & 0xF0 == 0x90 and data[2] > 0 and not (starts and at - starts[-1] < 0.03):
                starts.append(at)
        self.assertEqual(len(onsets), len(starts), (onsets, starts))
        for heard, start in zip(onsets, starts):
            self.assertLess(abs(heard / 1000 - start), 0.010, (heard, start))

    def test_switching_between_input_and_converted_keeps_the_place_and_the_cursor_follows_it(self):
        page = self.page
        self.converted_example(page)
        d = page.driver
        state = "return {at: quilmoPlayer.position(), which: quilmoPlayer.state.which," \
                " playing: quilmoPlayer.state.playing}"
        play = d.find_element(By.CSS_SELECTOR, "#results .player .play")
        self.assertEqual(play.text, "Play")
        play.click()
        WebDriverWait(d, TIMEOUT).until(lambda d: d.execute_script(state)["at"] > 0.5)
        self.assertEqual(play.text, "Pause")
        # The cursor stands where the roll's axis puts the time (its plot
        # from 56 to 1184 of the picture's 1200 pixels), and moves on with it.
        whole = d.execute_script("const s = quilmoPlayer.state.song; return Math.max(s.length, s.lengthIn)")
        where = """const p = document.querySelector('#results .roll-picture').getBoundingClientRect();
                   const c = document.querySelector('#results .cursor').getBoundingClientRect();
                   return {x: (c.left + c.width / 2 - p.left) / p.width, at: quilmoPlayer.position()}"""
        seen = []
        for _ in range(3):
            seen.append(d.execute_script(where))
            time.sleep(0.3)
        for s in seen[1:]:
            at = (s["x"] * 1200 - 56) / 1128 * whole
            self.assertAlmostEqual(at, s["at"], delta=0.1)
        self.assertGreater(seen[-1]["x"], seen[0]["x"])
        # A/B while playing: the input goes on from the same second, never
        # from a moment before it while the new start is still ahead (the
        # switch and both readings in one script, so no time passes).
        before, after = d.execute_script(
            "const s = () => ({at: quilmoPlayer.position(), which: quilmoPlayer.state.which,"
            " playing: quilmoPlayer.state.playing}); const before = s().at;"
            " document.querySelector('#results label[for=listen-input-0]').click();"
            " return [before, s()]")
        self.assertEqual(after["which"], "input")
        self.assertTrue(after["playing"])
        self.assertGreaterEqual(after["at"], before)
        self.assertLess(after["at"] - before, 0.3)
        # Paused, and back to the converted song: the very same second.
        play.click()
        paused = d.execute_script(state)
        self.assertFalse(paused["playing"])
        self.assertEqual(play.text, "Play")
        d.find_element(By.CSS_SELECTOR, "#results label[for=listen-output-0]").click()
        self.assertEqual(d.execute_script(state), dict(paused, which="output"))
        # A click on the roll moves there.
        picture = d.find_element(By.CSS_SELECTOR, "#results .roll-picture")
        width = picture.size["width"]
        ActionChains(d).move_to_element_with_offset(picture, round(width * 0.75) - width // 2, 0).click().perform()
        self.assertAlmostEqual(d.execute_script(state)["at"], (0.75 * 1200 - 56) / 1128 * whole, delta=0.05)
        # The controls are reached from the keyboard: the play button by
        # Tab from the Converted choice, and Space plays.
        d.find_element(By.ID, "listen-output-0").send_keys(Keys.TAB)
        self.assertEqual(d.execute_script("return document.activeElement.className"), "small play")
        d.switch_to.active_element.send_keys(Keys.SPACE)
        WebDriverWait(d, TIMEOUT).until(lambda d: d.execute_script(state)["playing"])
        d.switch_to.active_element.send_keys(Keys.SPACE)
        self.assertFalse(d.execute_script(state)["playing"])
        # ... and the place in the song moves by the arrow keys.
        at = d.execute_script(state)["at"]
        d.switch_to.active_element.send_keys(Keys.TAB)
        self.assertEqual(d.execute_script("return document.activeElement.getAttribute('aria-label') ||"
                                          " document.activeElement.labels[0].textContent"), "Place in the song")
        d.switch_to.active_element.send_keys(Keys.ARROW_RIGHT)
        self.assertAlmostEqual(d.execute_script(state)["at"], at + 0.1, delta=0.051)

    def test_the_converted_song_goes_to_a_midi_output_at_its_tempo_maps_times(self):
        page = Page(self.server.url)
        try:
            # A stand-in for the browser's MIDI access, there before the page
            # loads, that keeps what is sent and when.
            page.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": """
                window.midiLog = {asked: 0, sent: [], cleared: 0};
                const port = {id: 'stand-in', name: 'Stand-in synth',
                              send(data, at) { midiLog.sent.push([Array.from(data), at === undefined ? null : at]); },
                              clear() { midiLog.cleared += 1; }};
                navigator.requestMIDIAccess = () => {
                  midiLog.asked += 1;
                  return Promise.resolve({inputs: new Map(), outputs: new Map([[port.id, port]])});
                };"""})
            page.open(self.server.url)
            events, length = self.converted_example(page)
            d = page.driver
            log = "return midiLog"
            self.assertEqual(d.execute_script(log)["asked"], 0)  # only when the user asks
            d.find_element(By.CSS_SELECTOR, "#results .midi-ask").click()
            WebDriverWait(d, TIMEOUT).until(lambda d: d.find_elements(By.CSS_SELECTOR, "#results .midi-port"))
            self.assertEqual(d.execute_script(log)["asked"], 1)
            self.assertEqual(page.text("midi-port-0"), "Stand-in synth")
            self.assertEqual(d.find_element(By.CSS_SELECTOR, "label[for=midi-port-0]").text, "MIDI output")
            channel = events[0][1][0] & 0x0F
            stop = [[0xB0 | channel, 123, 0], [0xB0 | channel, 121, 0]]
            # Stopped early: nothing more than the port was given, then
            # all-notes-off and the reset after everything it holds.
            d.find_element(By.CSS_SELECTOR, "#results .midi-send").click()
            WebDriverWait(d, TIMEOUT).until(lambda d: len(d.execute_script(log)["sent"]) >= 4)
            d.find_element(By.CSS_SELECTOR, "#results .midi-stop").click()
            early = d.execute_script(log)["sent"]
            self.assertLess(len(early), len(events) + 2)
            self.assertEqual([s[0] for s in early[:-2]], [e[1] for e in events[:len(early) - 2]])
            self.assertEqual([s[0] for s in early[-2:]], stop)
            self.assertGreaterEqual(early[-1][1], max(s[1] for s in early[:-2]))
            time.sleep(0.5)
            self.assertEqual(len(d.execute_script(log)["sent"]), len(early))
            # The whole song: its events, at its tempo map's times.
            d.find_element(By.CSS_SELECTOR, "#results .midi-send").click()
            WebDriverWait(d, TIMEOUT).until(
                lambda d: len(d.execute_script(log)["sent"]) >= len(early) + len(events))
            sent = d.execute_script(log)["sent"][len(early):]
            self.assertEqual([s[0] for s in sent], [e[1] for e in events])
            first = sent[0][1] - events[0][0] * 1000
            for (data, at), (seconds, _) in zip(sent, events):
                self.assertAlmostEqual(at - first, seconds * 1000, delta=0.01, msg=data)
            d.find_element(By.CSS_SELECTOR, "#results .midi-stop").click()
            after = d.execute_script(log)
            self.assertEqual([s[0] for s in after["sent"][len(early) + len(events):]], stop)
            self.assertEqual(after["cleared"], 2)
        finally:
            page.close()

    def test_the_page_with_its_module_takes_under_300_kb_gzipped(self):
        with open(os.path.join(SITE, "index.html"), "rb") as f:
            self.assertLess(len(gzip.compress(f.read(), 9)), 300 * 1024)

    def test_screenshots_of_the_example(self):
        # QUILMO_WEB_SCREENSHOT names the desktop's picture; the phone's, the
        # Japanese page's, the roll opened large and a result playing go
        # beside it (-phone, -ja, -roll, -playing before the extension).
        target = os.environ.get("QUILMO_WEB_SCREENSHOT")
        for suffix, language, size, large in (("", "en-US", (1280, 1500), False),
                                              ("-phone", "en-US", (390, 1700), False),
                                              ("-ja", "ja", (1280, 1500), False),
                                              ("-roll", "en-US", (1280, 900), True),
                                              ("-playing", "en-US", (1280, 1100), "playing")):
            page = Page(self.server.url, language=language, width=size[0], height=size[1])
            try:
                page.set("OutSet.SecName", ".fem")
                results = page.drop([EXAMPLE])
                self.assertTrue(results[0]["line"].startswith("example.mid -> example.fem: "))
                WebDriverWait(page.driver, TIMEOUT).until(lambda d: d.execute_script(
                    "const i = document.querySelector('#results details.roll img'); return i && i.complete"))
                if large == "playing":
                    page.driver.find_element(By.CSS_SELECTOR, "#results .player .play").click()
                    WebDriverWait(page.driver, TIMEOUT).until(
                        lambda d: d.execute_script("return quilmoPlayer.position()") > 1.5)
                    page.driver.execute_script("document.querySelector('#results .player').scrollIntoView()")
                elif large:
                    page.driver.find_element(By.CSS_SELECTOR, "#results .roll-open").click()
                    WebDriverWait(page.driver, TIMEOUT).until(lambda d: d.execute_script(
                        "const i = document.querySelector('#roll-view img'); return i && i.complete"))
                    page.driver.find_element(By.ID, "roll-view").send_keys("+")
                    WebDriverWait(page.driver, TIMEOUT).until(lambda d: d.execute_script(
                        "const i = document.querySelector('#roll-view img'); return i && i.complete"
                        " && !document.getElementById('roll-range').textContent.startsWith('0.0')"))
                else:
                    page.driver.execute_script("document.activeElement.blur(); window.scrollTo(0, 0)")
                png = page.driver.get_screenshot_as_png()
                self.assertTrue(png.startswith(b"\x89PNG"))
                if target:
                    stem, extension = os.path.splitext(target)
                    with open(stem + suffix + extension, "wb") as f:
                        f.write(png)
            finally:
                page.close()


if __name__ == "__main__":
    SITE, QUILMO, TEST_SONGS = (os.path.abspath(a) for a in sys.argv[1:4])
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    del sys.argv[1:4]
    unittest.main(verbosity=2)
