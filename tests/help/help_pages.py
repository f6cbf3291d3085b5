#!/usr/bin/python3
"""The pages of QUILMO.chm rendered in headless Chromium: each page's
screenshot is not blank, its DOM holds the heading that the contents file
gives it, and every link between the pages (and to a place in one) leads
to a page of the help file.

  help_pages.py HELP_DIR OUT_DIR     screenshots: OUT_DIR/help-NAME.png
"""
import html.parser
import os
import re
import struct
import sys
import urllib.parse
import zlib

from selenium import webdriver
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service


def project_files(help_dir):
    """The [FILES] of the project file: what goes into QUILMO.chm."""
    files, inside = [], False
    for line in open(os.path.join(help_dir, "quilmo.hhp"), encoding="utf-8"):
        line = line.strip()
        if line.startswith("["):
            inside = line == "[FILES]"
        elif inside and line:
            files.append(line)
    return files


class Contents(html.parser.HTMLParser):
    """Name and Local of each entry of toc.hhc."""

    def __init__(self):
        super().__init__()
        self.entries, self.name = [], None

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == "param" and a.get("name") == "Name":
            self.name = a.get("value")
        elif tag == "param" and a.get("name") == "Local":
            self.entries.append((a.get("value"), self.name))


def pixels(png):
    """Rows of RGBA bytes of an 8-bit RGBA or RGB PNG, as Chromium writes it."""
    assert png[:8] == b"\x89PNG\r\n\x1a\n"
    pos, data, width = 8, b"", 0
    while pos < len(png):
        length, kind = struct.unpack(">I4s", png[pos:pos + 8])
        body = png[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert depth == 8 and colour in (2, 6) and interlace == 0, "unexpected PNG layout"
            bpp = 4 if colour == 6 else 3
        elif kind == b"IDAT":
            data += body
        pos += 12 + length
    raw, stride, rows, prev = zlib.decompress(data), width * bpp, [], bytearray(width * bpp)
    for y in range(height):
        f, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            a = line[x - bpp] if x >= bpp else 0
            b, c = prev[x], prev[x - bpp] if x >= bpp else 0
            if f == 1:
                line[x] = (line[x] + a) & 255
            elif f == 2:
                line[x] = (line[x] + b) & 255
            elif f == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        prev = line
    return rows, bpp


def inked_share(png):
    """The share of pixels that differ from the top left one (the page's ground)."""
    rows, bpp = pixels(png)
    ground = rows[0][:3]
    inked = total = 0
    for row in rows:
        for x in range(0, len(row), bpp):
            total += 1
            inked += row[x:x + 3] != ground
    return inked / total


def main():
    help_dir, out_dir = (os.path.abspath(p) for p in sys.argv[1:3])
    os.makedirs(out_dir, exist_ok=True)
    files = project_files(help_dir)
    pages = [f for f in files if f.endswith(".html")]
    contents = Contents()
    contents.feed(open(os.path.join(help_dir, "toc.hhc"), encoding="utf-8").read())
    headings = dict(contents.entries)
    faults = []
    for local in headings:
        if local not in files:
            faults.append(f"toc.hhc: {local} is not a file of the help")

    options = Options()
    # Chromium's sandbox does not start as root (CI); a user keeps it.
    root = hasattr(os, "geteuid") and os.geteuid() == 0
    for arg in ("--headless", *(["--no-sandbox"] if root else []), "--disable-gpu",
                "--hide-scrollbars", "--force-device-scale-factor=1", "--lang=ja"):
        options.add_argument(arg)
    service = Service(executable_path="/usr/bin/chromedriver")
    browser = webdriver.Chrome(service=service, options=options)
    try:
        ids = {}
        links = {}
        for page in pages:
            url = "file://" + urllib.parse.quote(os.path.join(help_dir, page))
            browser.set_window_size(800, 600)
            browser.get(url)
            height = browser.execute_script("return document.documentElement.scrollHeight")
            browser.set_window_size(800, max(600, min(height + 40, 6000)))
            heading = browser.execute_script(
                "var h = document.querySelector('h1');"
                "return h && h.offsetHeight > 0 ? h.textContent.trim() : null")
            ids[page] = set(browser.execute_script(
                "return Array.from(document.querySelectorAll('[id],a[name]'))"
                ".map(e => e.id || e.getAttribute('name'))"))
            links[page] = browser.execute_script(
                "return Array.from(document.querySelectorAll('a[href],link[href],img[src]'))"
                ".map(e => e.getAttribute('href') || e.getAttribute('src'))")
            png = browser.get_screenshot_as_png()
            name = "help-" + os.path.splitext(os.path.basename(page))[0] + ".png"
            with open(os.path.join(out_dir, name), "wb") as f:
                f.write(png)
            share = inked_share(png)
            want = headings.get(page)
            if want is None:
                faults.append(f"{page}: not in toc.hhc")
            elif heading != want:
                faults.append(f"{page}: heading {heading!r}, toc.hhc says {want!r}")
            if share < 0.005:
                faults.append(f"{page}: the screenshot is blank ({share:.4f} of it inked)")
            print(f"{page}: {heading!r}, {share:.3f} of {name} inked")
    finally:
        browser.quit()

    checked = 0
    for page, targets in links.items():
        for target in targets:
            parts = urllib.parse.urlsplit(target)
            if parts.scheme in ("http", "https", "mailto"):
                continue
            path = os.path.normpath(os.path.join(os.path.dirname(page),
                                                 urllib.parse.unquote(parts.path)))
            path = page if not parts.path else path
            checked += 1
            if path not in files:
                faults.append(f"{page}: {target} leads to no file of the help")
            elif parts.fragment and parts.fragment not in ids.get(path, set()):
                faults.append(f"{page}: {target}: no place #{parts.fragment} in {path}")
    print(f"{len(pages)} pages, {checked} links checked")
    for fault in faults:
        print("help_pages.py:", fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
