"""The program files of engine/program_files.def, for the suites driven from Linux."""
import os
import re


def program_files(table, payload_folder, drive_c):
    """Each row as (target as Windows writes it, target as Linux sees it, the payload's
    bytes, the bytes an earlier install had: the payload with a few more)."""
    files = []
    for _, target in re.findall(r'^PROGRAM_FILE\((\w+), "((?:[^"\\]|\\.)*)"', open(table).read(), re.M):
        windows = target.replace("\\\\", "\\")
        unix = os.path.join(drive_c, *windows[3:].split("\\"))
        new = open(os.path.join(payload_folder, windows.rsplit("\\", 1)[1]), "rb").read()
        files.append((windows, unix, new, new + b"-old-version-"))
    return files
