#!/usr/bin/env bash
# The pages of QUILMO.chm (help/) rendered in headless Chromium: each
# screenshot not blank and its DOM holding the heading that the contents
# file gives the page, every link between the pages leading to a page of
# the help file. The screenshots go to OUT_DIR as help-NAME.png.
#
#   scripts/test-help.sh [OUT_DIR]      OUT_DIR: docs/screenshots
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$top/docs/screenshots}
case "$out" in -h|--help) sed -n 2,7p "$0"; exit 0 ;; esac
for tool in chromium chromedriver; do
  if ! command -v "$tool" >/dev/null; then
    echo "test-help.sh: $tool missing (scripts/install-deps.sh installs it)" >&2
    exit 1
  fi
done
exec /usr/bin/python3 "$top/tests/help/help_pages.py" "$top/help" "$out"
