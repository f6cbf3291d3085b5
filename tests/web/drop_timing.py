"""A drop of many files on the page, timed as a user lives it, beside
`quilmo batch --jobs 1` on the same files: the page's time from the files
given to the drop's closing line, its main thread's longest task from the
files' change event on (a PerformanceObserver of long tasks) and the progress values it painted.
Used by page_test.py and by scripts/bench-web.sh:

    drop_timing.py SITE QUILMO TEST_SONGS
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

from selenium.webdriver.common.by import By

WATCH = """
  window.quilmoTiming = {longest: 0, tasks: 0, painted: new Set(), start: 0, end: 0};
  const t = window.quilmoTiming;
  // The task that gives the files holds the browser's own work on the file
  // input before its change event: only its part from that event on is the
  // page's.
  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) {
      const end = e.startTime + e.duration;
      const from = t.start && e.startTime < t.start && t.start < end ? t.start : e.startTime;
      t.tasks += 1;
      t.longest = Math.max(t.longest, end - from);
    }
  }).observe({type: 'longtask'});
  document.getElementById('file-input').addEventListener('change', () => {
    t.start = performance.now();
  }, true);
  new MutationObserver(() => {
    if (t.start && !t.end && document.getElementById('drop-section').getAttribute('aria-busy') === 'false') {
      t.end = performance.now();
    }
  }).observe(document.getElementById('drop-section'), {attributes: true});
  (function frame() {
    t.painted.add(document.getElementById('progress').value);
    requestAnimationFrame(frame);
  })();
"""


def song_of_size(path, size, seed):
    """A format 1 song of four tracks of notes, about size bytes."""
    tracks = []
    per_track = size // 4
    for t in range(4):
        body = bytearray(b"\x00\xff\x51\x03\x07\xa1\x20" if t == 0 else b"")
        k = seed * 7 + t
        while len(body) < per_track - 12:
            k = (k * 1103515245 + 12345) & 0x7fffffff
            key = 36 + k % 48
            body += bytes([k % 24, 0x90 | t, key, 40 + k % 80, 8 + k % 40, 0x80 | t, key, 0])
        body += b"\x00\xff\x2f\x00"
        tracks.append(b"MTrk" + len(body).to_bytes(4, "big") + bytes(body))
    with open(path, "wb") as f:
        f.write(b"MThd\x00\x00\x00\x06\x00\x01\x00\x04\x01\xe0" + b"".join(tracks))


def write_sets(folder, test_songs):
    """The two sets: 200 generated songs (damaged ones among them) and 30
    songs of 200 KB. {name: [paths]}"""
    generated = os.path.join(folder, "generated")
    os.makedirs(generated)
    subprocess.run([test_songs, "11", "200", generated], check=True)
    large = os.path.join(folder, "large")
    os.makedirs(large)
    for i in range(30):
        song_of_size(os.path.join(large, "large-%02d.mid" % i), 200 * 1024, i)
    return {name: sorted(os.path.join(d, n) for n in os.listdir(d))
            for name, d in (("200 generated songs", generated), ("30 songs of 200 KB", large))}


def page_drop(driver, paths, timeout=300):
    """Drops paths on the page (ready, with the output settings it has):
    {seconds, longest_ms, tasks, painted, status}."""
    driver.execute_script(WATCH)
    driver.find_element(By.ID, "file-input").send_keys("\n".join(paths))
    deadline = time.time() + timeout
    while time.time() < deadline:
        t = driver.execute_script(
            "const t = window.quilmoTiming; return t.end ? [t.end - t.start, t.longest, t.tasks,"
            " Array.from(t.painted)] : null")
        if t:
            return {"seconds": t[0] / 1000, "longest_ms": t[1], "tasks": t[2], "painted": t[3],
                    "status": driver.find_element(By.ID, "status").text}
        time.sleep(0.05)
    raise AssertionError("the drop did not end")


def batch_seconds(quilmo, paths, folder):
    """The wall time of quilmo batch --jobs 1 over copies of paths (the
    least of three runs)."""
    os.makedirs(folder)
    for p in paths:
        shutil.copy(p, folder)
    open(os.path.join(folder, "quilmo.ini"), "wb").close()
    env = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8", XDG_CONFIG_HOME=folder)
    env.pop("QUILMO_INI", None)
    best = None
    for _ in range(3):  # the least of three: a loaded machine only adds
        start = time.perf_counter()
        subprocess.run([quilmo, "batch", *map(os.path.basename, paths), "--yes", "--jobs", "1",
                        "--set", "OutSet.SecName=.fem"], cwd=folder, env=env, capture_output=True,
                       stdin=subprocess.DEVNULL)
        took = time.perf_counter() - start
        best = took if best is None else min(best, took)
    return best


def main():
    site, quilmo, test_songs = (os.path.abspath(a) for a in sys.argv[1:4])
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import page_test
    page_test.SITE = os.path.abspath(site)
    scratch = tempfile.mkdtemp(prefix="quilmo-drop-timing-")
    server = page_test.Server(page_test.SITE)
    try:
        sets = write_sets(scratch, test_songs)
        print("%-20s %10s %16s %10s %8s" % ("drop", "page s", "longest task ms", "batch s", "ratio"))
        for name, paths in sets.items():
            page = page_test.Page(server.url)
            try:
                page.set("OutSet.SecName", ".fem")
                t = page_drop(page.driver, paths)
            finally:
                page.close()
            cli = batch_seconds(quilmo, paths, os.path.join(scratch, "cli-" + name.split()[0]))
            # The browser reports tasks of 50 ms and more only.
            longest = "%.0f" % t["longest_ms"] if t["longest_ms"] else "< 50"
            print("%-20s %10.2f %16s %10.2f %8.1f" % (name, t["seconds"], longest, cli, t["seconds"] / cli))
    finally:
        server.close()
        shutil.rmtree(scratch, ignore_errors=True)
    print("page: from the files given to the drop's closing line, in headless Chromium; "
          "batch: quilmo batch --jobs 1 on copies of the same files (the least of three runs)")


if __name__ == "__main__":
    main()
