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
import os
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

SITE = QUILMO = TEST_SONGS = None
TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
EXAMPLE = os.path.join(TOP, "examples", "example.mid")
TIMEOUT = int(os.environ.get("QUILMO_WEB_TIMEOUT", "120"))


class Server:
    """A static server for SITE on 127.0.0.1 that keeps every path asked for."""

    def __init__(self):
        self.requests = []
        server = self

        class Handler(http.server.SimpleHTTPRequestHandler):
            def __init__(self, *a, **k):
                super().__init__(*a, directory=SITE, **k)

            def log_message(self, *a):
                server.requests.append(self.path)

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()
        self.url = "http://127.0.0.1:%d/" % self.httpd.server_address[1]

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


def browser(language, width=1280, height=1400):
    options = webdriver.ChromeOptions()
    for a in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
              "--lang=" + language, "--window-size=%d,%d" % (width, height)):
        options.add_argument(a)
    options.add_experimental_option("prefs", {
        "intl.accept_languages": language,
        # Every song's link is clicked, one after another.
        "profile.default_content_setting_values.automatic_downloads": 1,
        # No check of downloads against a list from the network (there is none).
        "safebrowsing.enabled": False,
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
        """Types or ticks a setting as a user does, and waits for the answer."""
        c = self.control(name)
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
                      roll: !!li.querySelector('img[alt]')};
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
        shutil.copy(path, os.path.join(folder, names[-1]))
    args = ["batch", *names, "--yes"]
    if ini:
        shutil.copy(ini, os.path.join(folder, "quilmo.ini"))
    else:
        open(os.path.join(folder, "quilmo.ini"), "wb").close()
    for s in sets:
        args += ["--set", s]
    r = run(*args, cwd=folder, lang=lang)
    messages = {n: [] for n in names}
    for line in r.stderr.splitlines():
        for n in names:
            if line.startswith("quilmo: " + n + ": "):
                messages[n].append(line[len("quilmo: " + n + ": "):])
                break
    return r, messages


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

    def assert_same_as_cli(self, files, sets, lang="C.UTF-8", page=None, ini=None):
        """Drops files on the page and runs quilmo batch on them with sets:
        the same lines, messages and outputs, byte for byte; each output also
        equals what quilmo convert writes. Returns the page's results and
        the command line's folder."""
        page = page or self.page
        results = page.drop(files)
        folder = self.folder("cli")
        r, messages = cli_batch(files, sets, folder, lang=lang, ini=ini)
        self.assertEqual([x["line"] for x in results], r.stdout.splitlines())
        in_order = [line.split(" -> ")[0].split(": ")[0] for line in r.stdout.splitlines()]
        for result, name in zip(results, in_order):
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
        files = [EXAMPLE, self.broken] + sorted(
            os.path.join(self.songs, n) for n in os.listdir(self.songs) if n.startswith("gen-"))
        results, folder = self.assert_same_as_cli(
            files, ["OutSet.TopName=WB998", "OutSet.SecName=fem"])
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
        # Every request the page made was the page itself.
        self.assertEqual(set(self.server.requests), {"/"})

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
        # The hand-edited values are said as the command line says them.
        odd = [line.split(ini + ": ", 1)[1] for line in listed.stderr.splitlines()]
        self.assertEqual(len(odd), 2, listed.stderr)
        self.assertEqual(self.page.text("settings-status").splitlines()[1:], odd)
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
        self.assertEqual("quilmo: " + self.page.text("settings-status"), said.replace(wide, "wide.ini"))
        self.assertEqual(self.page.value("OutSet.TopName"), "")

    def test_with_the_defaults_every_file_is_its_own_output_and_the_page_says_what_to_set(self):
        results, _ = self.assert_same_as_cli([EXAMPLE, self.broken], [])
        self.assertEqual([x["download"] for x in results], [None, None])
        self.assertIn("secondary name (.fem)", self.page.text("status"))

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
            page.set("ChgSet.Dif_tt", "5000")
            r = run("settings", "--set", "ChgSet.Dif_tt=5000", lang="ja_JP.UTF-8")
            self.assertIn(page.error("ChgSet.Dif_tt"), r.stderr)
        finally:
            page.close()

    def test_the_page_with_its_module_takes_under_300_kb_gzipped(self):
        with open(os.path.join(SITE, "index.html"), "rb") as f:
            self.assertLess(len(gzip.compress(f.read(), 9)), 300 * 1024)

    def test_screenshot_of_the_example(self):
        target = os.environ.get("QUILMO_WEB_SCREENSHOT")
        page = Page(self.server.url, width=1280, height=1500)
        try:
            page.set("OutSet.SecName", ".fem")
            results = page.drop([EXAMPLE])
            self.assertEqual(results[0]["line"], "example.mid -> example.fem: converted")
            page.driver.execute_script("document.activeElement.blur(); window.scrollTo(0, 0)")
            png = page.driver.get_screenshot_as_png()
            self.assertTrue(png.startswith(b"\x89PNG"))
            if target:
                with open(target, "wb") as f:
                    f.write(png)
        finally:
            page.close()


if __name__ == "__main__":
    SITE, QUILMO, TEST_SONGS = (os.path.abspath(a) for a in sys.argv[1:4])
    del sys.argv[1:4]
    unittest.main(verbosity=2)
