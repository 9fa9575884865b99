#!/usr/bin/python3
"""check_release_payloads.py INSTALLER NAME=FILE...: the installer carries, as its resource
NAME of type "EXE", exactly the bytes of FILE, for each pair. Reads them back out of the
executable as Windows would find them, not out of the build. Prints the first that
differs or is missing, naming both, and exits 1; exits 0 when all agree."""

import sys

import pefile


def carried(path):
    pe = pefile.PE(path, fast_load=True)
    pe.parse_data_directories(directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
    found = {}
    directory = getattr(pe, "DIRECTORY_ENTRY_RESOURCE", None)
    for kind in directory.entries if directory else []:
        if not kind.name or kind.name.string.decode() != "EXE":
            continue
        for entry in kind.directory.entries:
            data = entry.directory.entries[0].data.struct
            found[entry.name.string.decode().upper() if entry.name else entry.id] = pe.get_data(
                data.OffsetToData, data.Size)
    return found


def main(installer, pairs):
    found = carried(installer)
    for pair in pairs:
        name, path = pair.split("=", 1)
        with open(path, "rb") as f:
            wanted = f.read()
        if name.upper() not in found:
            print(f"the installer carries no program file {name} for '{path}'; nothing was published", file=sys.stderr)
            return 1
        if found[name.upper()] != wanted:
            print(f"the installer carries a {name} that differs from '{path}'; nothing was published", file=sys.stderr)
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2:]))
