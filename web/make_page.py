#!/usr/bin/env python3
"""Puts the page together: web/index.html with its style, its script and the
worker's script (the module, fflate and web/worker.js) inside it, so that
the page is one file that opens from any static host and from file://.

    make_page.py MODULE_JS OUTPUT_DIR
"""
import html
import pathlib
import re
import sys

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


def main():
    module_js, out_dir = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    fflate_dir = web / "vendor" / "fflate"
    licence = (fflate_dir / "LICENSE").read_text(encoding="utf-8")
    worker = "\n".join([
        module_js.read_text(encoding="utf-8"),
        "/* fflate, from the npm registry (web/vendor/fflate/README.md):\n"
        + licence.replace("*/", "* /") + "*/",
        (fflate_dir / "fflate.min.js").read_text(encoding="utf-8"),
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


if __name__ == "__main__":
    main()
