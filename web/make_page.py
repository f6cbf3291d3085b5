#!/usr/bin/env python3
"""Puts the page together: web/index.html with its style, its script and the
worker's script (the module, fflate and web/worker.js) inside it, so that
the page is one file that opens from any static host and from file://.

    make_page.py MODULE_JS OUTPUT_DIR
"""
import pathlib
import sys

web = pathlib.Path(__file__).resolve().parent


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
