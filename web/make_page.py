#!/usr/bin/env python3
"""Puts the page together: web/index.html with its style, its script and the
worker's script (the module, fflate and web/worker.js) inside it, so that
the page is one file that opens from any static host and from file://; the
worker's calls of the module's C functions are made here from their list
(web/c_api.def).
Beside it go what a host needs to install it as an app and keep it for
offline use: manifest.webmanifest, its icons (the program's own icon,
scripts/make-icon.py, drawn larger) and sw.js, the service worker.

    make_page.py MODULE_JS OUTPUT_DIR
"""
import hashlib
import html
import importlib.util
import json
import pathlib
import re
import struct
import sys
import zlib

web = pathlib.Path(__file__).resolve().parent


def catalogue_text(name):
    """The English and the Japanese of the catalogue's message name."""
    text = (web.parent / "messages" / "catalogue.def").read_text(encoding="utf-8")
    entry = re.search(r"MESSAGE\(%s,((?:\s*\"(?:[^\"\\]|\\.)*\"\s*,?)+)\)" % name, text)
    if not entry:
        sys.exit("make_page.py: %s is not in messages/catalogue.def" % name)
    # Adjacent literals are one text; the two texts are split at the comma
    # between literals.
    forms = [""]
    for literal, comma in re.findall(r"\"((?:[^\"\\]|\\.)*)\"\s*(,?)", entry.group(1)):
        forms[-1] += literal.encode("utf-8").decode("unicode_escape").encode("latin-1").decode("utf-8")
        if comma:
            forms.append("")
    return forms[0], forms[1]


# How the worker passes each type of web/c_api.def (cwrap's names).
CALL_TYPES = {"int": "number", "double": "number", "const char*": "string", "void": None}


def api_calls():
    """The worker's quilmoApi(module): a function for each of the module's C
    functions (web/c_api.def), with the types of its result and arguments."""
    text = (web / "c_api.def").read_text(encoding="utf-8")
    entries = re.findall(r"^QUILMO_API\((\w+),\s*([^,()]+?),\s*\(([^()]*)\)\)\s*$", text, re.M)
    if len(entries) != len(re.findall(r"^QUILMO_API\(", text, re.M)):
        sys.exit("make_page.py: web/c_api.def holds a line of another shape")

    def js_type(c_type, where):
        c_type = re.sub(r"\s+", " ", c_type.strip()).replace(" *", "*")
        if c_type not in CALL_TYPES or (c_type == "void" and where != "result"):
            sys.exit("make_page.py: web/c_api.def: %s of %s is no type the worker passes" % (c_type, name))
        return CALL_TYPES[c_type]

    lines = ["// The module's C functions (web/c_api.def), with their types: made by",
             "// web/make_page.py.", "function quilmoApi(module) {", "  return {"]
    for name, result, arguments in entries:
        types = [js_type(a, "argument") for a in arguments.split(",") if a.strip()]
        lines.append("    %s: module.cwrap(%s, %s, %s)," % (name, json.dumps(name),
                                                          json.dumps(js_type(result, "result")),
                                                          json.dumps(types)))
    lines += ["  };", "}", ""]
    return "\n".join(lines)


def icon_png(size):
    """The program's icon as a PNG of size x size pixels, each of its own
    pixels a square."""
    found = importlib.util.spec_from_file_location("make_icon", web.parent / "scripts" / "make-icon.py")
    icon = importlib.util.module_from_spec(found)
    found.loader.exec_module(icon)
    img = icon.draw()
    rows = b""
    for y in range(size):
        row = img[y * icon.SIZE // size]
        rows += b"\0"
        for x in range(size):
            c = row[x * icon.SIZE // size]
            if c is None:
                rows += b"\0\0\0\0"
            else:
                b, g, r = icon.PALETTE[c]
                rows += bytes((r, g, b, 255))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def main():
    module_js, out_dir = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    fflate_dir = web / "vendor" / "fflate"
    licence = (fflate_dir / "LICENSE").read_text(encoding="utf-8")
    worker = "\n".join([
        module_js.read_text(encoding="utf-8"),
        "/* fflate, from the npm registry (web/vendor/fflate/README.md):\n"
        + licence.replace("*/", "* /") + "*/",
        (fflate_dir / "fflate.min.js").read_text(encoding="utf-8"),
        api_calls(),
        (web / "worker.js").read_text(encoding="utf-8"),
    ])
    page = (web / "index.html").read_text(encoding="utf-8")
    # What a browser without JavaScript shows, in both languages, since no
    # script can choose one.
    english, japanese = catalogue_text("WebNoScript")
    page = page.replace("<!--@NOSCRIPT@-->", '<p lang="en">%s</p><p lang="ja">%s</p>'
                        % (html.escape(english), html.escape(japanese)))
    parts = {
        "/*@STYLE@*/": (web / "page.css").read_text(encoding="utf-8"),
        "/*@WORKER@*/": worker,
        "/*@PAGE@*/": (web / "page.js").read_text(encoding="utf-8"),
    }
    for mark, text in parts.items():
        # Inside a script element nothing may close it early.
        if "</script" in text.lower() or "<!--" in text:
            sys.exit("make_page.py: %s holds a sequence that ends its script element" % mark)
        if page.count(mark) != 1:
            sys.exit("make_page.py: %s not found once in web/index.html" % mark)
        page = page.replace(mark, text)
    out_dir.mkdir(parents=True, exist_ok=True)
    (out_dir / "index.html").write_text(page, encoding="utf-8")
    (out_dir / "fflate-LICENSE.txt").write_text(licence, encoding="utf-8")
    icons = []
    for size in (192, 512):
        name = "icon-%d.png" % size
        (out_dir / name).write_bytes(icon_png(size))
        icons.append({"src": name, "sizes": "%dx%d" % (size, size), "type": "image/png",
                      "purpose": "any"})
    english, _ = catalogue_text("WebIntro")
    manifest = {"name": "QUILMO", "short_name": "QUILMO", "description": english,
                "start_url": "./", "scope": "./", "display": "standalone",
                "background_color": "#ffffff", "theme_color": "#2b5fad", "icons": icons}
    (out_dir / "manifest.webmanifest").write_text(json.dumps(manifest, indent=2) + "\n",
                                                  encoding="utf-8")
    # The service worker keeps every file of the site; its cache is named
    # after them, so that a new build replaces the old one.
    files = ["./", "index.html", "manifest.webmanifest", "fflate-LICENSE.txt"] + [i["src"] for i in icons]
    digest = hashlib.sha256()
    for name in files[1:]:
        digest.update((out_dir / name).read_bytes())
    worker = (web / "service_worker.js").read_text(encoding="utf-8")
    worker = worker.replace("/*@CACHE@*/", json.dumps("quilmo-" + digest.hexdigest()[:16]))
    worker = worker.replace("/*@FILES@*/", json.dumps(files))
    (out_dir / "sw.js").write_text(worker, encoding="utf-8")


if __name__ == "__main__":
    main()
