#!/usr/bin/env python3
"""Checks the include graph of the source tree against the layer order.

Each top-level folder of the program belongs to one layer; a file may include
headers of its own folder and of folders in lower layers only. Folders that
share a layer (the user interfaces above modes) never include each other.

  tools/check_layers.py [ROOT]

prints every include against the order and exits with 1 when there is one,
with 0 otherwise. ROOT defaults to the repository this script lives in.
"""

import os
import re
import sys

# Lowest first. Folders in one tuple share a layer.
LAYERS = [
    ("support",),
    ("platform",),
    ("core",),
    ("config",),
    # audio describes devices and reads the saved device choices of the
    # configuration: it sits above config, and config never includes audio.
    ("audio",),
    ("diagnostics",),
    ("modes",),
    ("shell", "switcher", "settings_window", "store"),
    ("app",),
]

RANK = {folder: rank for rank, folders in enumerate(LAYERS) for folder in folders}
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".inc")
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]')


def includes_of(path):
    """The (line number, included path) pairs of one source file."""
    with open(path, encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            m = INCLUDE.match(line)
            if m:
                yield number, m.group(1)


def violations(root):
    """Every include of the tree under `root` against the layer order, as text."""
    found = []
    for folder in sorted(RANK):
        top = os.path.join(root, folder)
        if not os.path.isdir(top):
            continue
        for dirpath, dirnames, filenames in os.walk(top):
            dirnames.sort()
            for name in sorted(filenames):
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.join(dirpath, name)
                rel = os.path.relpath(path, root).replace(os.sep, "/")
                for number, included in includes_of(path):
                    target = included.split("/", 1)[0]
                    if "/" not in included or target not in RANK or target == folder:
                        continue
                    if RANK[target] > RANK[folder]:
                        found.append(f"{rel}:{number}: {folder} includes {included} of the higher layer {target}")
                    elif RANK[target] == RANK[folder]:
                        found.append(f"{rel}:{number}: {folder} includes {included} of {target} in its own layer")
    return found


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    found = violations(root)
    for line in found:
        print(line)
    if found:
        print(f"{len(found)} include(s) against the layer order "
              + " -> ".join("/".join(f) for f in LAYERS), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
