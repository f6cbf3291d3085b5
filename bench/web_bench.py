"""The browser's module against the native engine: the CPU time of one
conversion of each benchmark song, natively (quilmo_measure --cpu fresh) and
in headless Chromium (the page's worker, the module's ConvertBuffer on the
same bytes), and their ratio. Run by scripts/bench-web.sh.

    web_bench.py SITE QUILMO_MEASURE SONG_DIR [SONG...]
"""
import base64
import os
import subprocess
import sys

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

ROUNDS = 5


def native_ms(measure, path):
    # "cpu/run wall/run runs ...": seconds of CPU per conversion.
    out = subprocess.run([measure, "--cpu", "fresh", path, "2"], check=True,
                         capture_output=True, text=True).stdout.split()
    return float(out[0]) * 1000


def browser_ms(driver, path):
    with open(path, "rb") as f:
        data = base64.b64encode(f.read()).decode()
    return driver.execute_async_script("""
        const [data, rounds, done] = arguments;
        const bytes = Uint8Array.from(atob(data), (c) => c.charCodeAt(0));
        const source = document.getElementById('worker-source').textContent;
        const w = new Worker(URL.createObjectURL(new Blob([source], {type: 'text/javascript'})));
        w.onmessage = (e) => {
          if (e.data.type === 'settings') {
            w.postMessage({type: 'time', bytes: bytes.buffer, rounds: rounds}, [bytes.buffer]);
          } else if (e.data.type === 'timed') {
            w.terminate();
            done(e.data.ms);
          }
        };
        w.postMessage({type: 'start', lang: 'en_US.UTF-8', ini: null});""", data, ROUNDS)


def main():
    site, measure, songs = sys.argv[1:4]
    names = sys.argv[4:] or ["stress", "sequencer"]
    options = webdriver.ChromeOptions()
    # Chromium's sandbox does not start as root; a user keeps it.
    root = hasattr(os, "geteuid") and os.geteuid() == 0
    for a in ("--headless=new", *(["--no-sandbox"] if root else []), "--disable-gpu",
              "--disable-dev-shm-usage"):
        options.add_argument(a)
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    driver.set_script_timeout(600)
    try:
        driver.get("file://" + os.path.abspath(os.path.join(site, "index.html")))
        print("%-11s %9s %12s %12s %7s" % ("song", "input MB", "native ms", "browser ms", "ratio"))
        for name in names:
            path = os.path.join(songs, name + ".mid")
            native = native_ms(measure, path)
            browser = browser_ms(driver, path)
            if browser < 0:
                sys.exit("web_bench.py: the module did not convert " + path)
            print("%-11s %9.1f %12.1f %12.1f %7.2f" % (name, os.path.getsize(path) / 1e6, native,
                                                       browser, browser / native))
    finally:
        driver.quit()
    print("native: CPU per conversion (user + system); browser: the least of %d conversions in "
          "the page's worker (its clock; the worker is one thread)" % ROUNDS)


if __name__ == "__main__":
    main()
