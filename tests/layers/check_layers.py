#!/usr/bin/env python3
"""The folders are the layers: checks what each folder's files include.

- No file below the window (base, link, config, monitor, motion, board,
  cli, sim, python, launch) includes a file of the window (app, toolkit) or
  a Qt Gui, Widgets or Charts header.
- The folders below the window include each other without a circle, and
  the widget toolkit does not include the window's own folders.
- The window's pages and windows (the folders inside app) do not include
  the shell, which owns them: they reach the board and the queue they are
  given, and the shell wires them together.

Usage: check_layers.py SOURCE_DIR QT_INCLUDE_DIR...
"""
import os
import re
import sys

BELOW = ["base", "link", "config", "monitor", "motion", "board", "cli", "sim", "python", "launch"]
WINDOW = ["app", "toolkit"]
# Qt modules a file below the window may use.
CORE_QT = {"QtCore", "QtTest"}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)


def qt_module(header, qt_dirs):
    """The Qt module a <QFoo> or <QtFoo/QFoo> header belongs to, or None."""
    if "/" in header:
        first = header.split("/")[0]
        return first if first.startswith("Qt") else None
    if not header.startswith("Q"):
        return None
    for root in qt_dirs:
        if not os.path.isdir(root):
            continue
        for module in sorted(os.listdir(root)):
            if module.startswith("Qt") and os.path.isfile(os.path.join(root, module, header)):
                return module
    return None


def sources(root, folder):
    for base, _, names in os.walk(os.path.join(root, folder)):
        for name in names:
            if name.endswith((".h", ".cpp")):
                yield os.path.join(base, name)


def main():
    root = sys.argv[1]
    qt_dirs = [d for arg in sys.argv[2:] for d in arg.split(";") if d]
    problems = []
    edges = {f: set() for f in BELOW}
    for folder in BELOW + ["toolkit"]:
        for path in sources(root, folder):
            text = open(path, encoding="utf-8", errors="replace").read()
            rel = os.path.relpath(path, root)
            for kind, header in INCLUDE.findall(text):
                top = header.split("/")[0]
                if kind == '"':
                    if folder == "toolkit":
                        if top == "app":
                            problems.append(f"{rel}: the widget toolkit includes the window's {header}")
                    elif top in WINDOW:
                        problems.append(f"{rel}: below the window, includes the window's {header}")
                    elif top in edges and top != folder:
                        edges[folder].add(top)
                elif folder != "toolkit":
                    module = qt_module(header, qt_dirs)
                    if module and module not in CORE_QT:
                        problems.append(f"{rel}: below the window, includes <{header}> of {module}")
    shell = "app/QRXM_DB718Main.h"
    for path in sources(root, "app"):
        rel = os.path.relpath(path, root)
        if os.path.dirname(rel) == "app":
            continue
        text = open(path, encoding="utf-8", errors="replace").read()
        if any(header == shell for _, header in INCLUDE.findall(text)):
            problems.append(f"{rel}: a page includes the shell {shell}")
    # A circle among the folders below the window.
    state = {}

    def visit(folder, path):
        state[folder] = "open"
        for nxt in sorted(edges[folder]):
            if state.get(nxt) == "open":
                cycle = path[path.index(nxt):] + [nxt]
                problems.append("folders include each other in a circle: " + " -> ".join(cycle))
            elif nxt not in state:
                visit(nxt, path + [nxt])
        state[folder] = "done"

    for folder in BELOW:
        if folder not in state:
            visit(folder, [folder])
    for p in problems:
        print(p)
    if not problems:
        print("layers: " + ", ".join(f"{f} -> {' '.join(sorted(edges[f])) or '-'}" for f in BELOW))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
