#!/usr/bin/env python3
"""Checks that the folders of src/ include each other in one direction only.

The table below is the one place that says which folder may include which.
Every `#include "folder/..."` line of src/ must name its own folder or one of
the folders its row allows; anything else fails, naming the file and line.
A new folder needs a row here before it builds green.

Usage: check_includes.py SRC_DIR
"""
import os
import re
import sys

HEADLESS_BASE = {"platform", "core"}
# What the widget folders build on besides each other.
WIDGET_BASE = HEADLESS_BASE | {"notebook"}
WIDGET_ORDER = ["theme", "dialogs", "editor", "commands", "tabs", "categories", "document", "find"]

ALLOWED = {
    # Operating-system services only.
    "platform": set(),
    # Formats, text, settings.
    "core": {"platform"},
    # The notebook model: notes (each with its edit session), their order,
    # categories and filter.
    "notebook": {"platform", "core", "editor"},
    # The headless subsystems: each on core and platform only, but for the
    # archive, which files what it unpacks in the folder's metadata.
    "library": HEADLESS_BASE,
    "archive": HEADLESS_BASE | {"library"},
    "instance": HEADLESS_BASE,
    "update": HEADLESS_BASE,
    # The journal of unsaved work: it follows the notebook model and its
    # notes' edit sessions.
    "journal": HEADLESS_BASE | {"notebook", "editor"},
    # Fuzzy matching and ranking of names.
    "search": HEADLESS_BASE,
    # The search over every notebook of the library: the folders' listings
    # and the editor's text rules (case folding), on QtCore alone.
    "library_search": HEADLESS_BASE | {"library", "editor"},
}
# The widget folders, each on the headless ones and on those before it. The
# editor's QtCore half (text, history, session, search) is built into
# voskel_core, where a widget include does not compile.
for i, folder in enumerate(WIDGET_ORDER):
    ALLOWED[folder] = WIDGET_BASE | set(WIDGET_ORDER[:i])
# The notebook stands on the editor's sessions, so the editor knows nothing of it.
ALLOWED["editor"] -= {"notebook"}
# The sidebar: the widget folders up to the document, and the folder metadata.
ALLOWED["sidebar"] = WIDGET_BASE | {"library"} | set(WIDGET_ORDER[: WIDGET_ORDER.index("document") + 1])
# The quick switcher and the command palette: the widget folders up to the
# document, the matcher, and the folder metadata it lists notebooks from.
ALLOWED["switcher"] = WIDGET_BASE | {"library", "search"} | set(WIDGET_ORDER[: WIDGET_ORDER.index("document") + 1])
# The library's commands, menus and in-place rename: the sidebar they act on
# and the folders below it. The sidebar never includes them: it calls them
# through the callbacks the window wires.
ALLOWED["library_ui"] = ALLOWED["sidebar"] | {"sidebar"}
# The update checks, dialogs and install flow: the widget folders and the
# headless update core.
ALLOWED["update_ui"] = WIDGET_BASE | set(WIDGET_ORDER) | {"update"}
# The archive commands: the sidebar and the folders below it.
ALLOWED["archive_ui"] = ALLOWED["sidebar"] | {"archive", "sidebar"}
# The panel of the library search: the document it opens results in and
# the headless search under it.
ALLOWED["search_ui"] = WIDGET_BASE | set(WIDGET_ORDER[: WIDGET_ORDER.index("document") + 1]) | {"library", "library_search"}
# The window and start-up: everything. Nothing but main.cpp includes it.
ALLOWED["app"] = set(ALLOWED) - {"app"}
ALLOWED["main.cpp"] = {"app"}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def folder_of(src, path):
    rel = os.path.relpath(path, src)
    return rel.split(os.sep)[0]


def check(src):
    faults = []
    for root, _dirs, files in os.walk(src):
        for name in sorted(files):
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(root, name)
            folder = folder_of(src, path)
            if folder not in ALLOWED:
                faults.append(f"{os.path.relpath(path, src)}: folder '{folder}' has no row in the layer table")
                continue
            with open(path, encoding="utf-8") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m or "/" not in m.group(1):
                        continue
                    target = m.group(1).split("/")[0]
                    if target == folder or target in ALLOWED[folder]:
                        continue
                    faults.append(f"src/{os.path.relpath(path, src)}:{number}: {folder} may not include "
                                  f"{target} ({m.group(1)})")
    return faults


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    faults = check(sys.argv[1])
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} include(s) against the layer table")
        return 1
    print("includes follow the layer table")
    return 0


if __name__ == "__main__":
    sys.exit(main())
