#!/usr/bin/env python3
"""Each folder includes only what it may use: engine and system stand on nothing of
ours, payloads on system, the window on engine and system, the installer's composition
root on everything. Usage: check_includes.py <source root>"""

import os
import re
import sys

MAY_USE = {
    "engine": {"engine"},
    "system": {"system"},
    "payloads": {"payloads", "system"},
    "ui": {"ui", "engine", "system"},
    "installer": {"installer", "engine", "system", "payloads", "ui"},
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def main(root):
    wrong = []
    for folder, allowed in MAY_USE.items():
        for name in sorted(os.listdir(os.path.join(root, folder))):
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(folder, name)
            text = open(os.path.join(root, path), encoding="utf-8").read()
            for include in INCLUDE.findall(text):
                # A bare name is a file of the same folder; anything else names its folder.
                target = include.split("/")[0] if "/" in include else folder
                if target in MAY_USE and target not in allowed:
                    wrong.append(f"{path}: includes {include}, but {folder}/ may use only {', '.join(sorted(allowed))}")
    for line in wrong:
        print(line)
    print(f"{len(wrong)} include(s) against the folders' order")
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
