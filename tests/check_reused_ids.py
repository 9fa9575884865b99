#!/usr/bin/env python3
"""check_reused_ids.py INSTALLER PROGRAM_FILES_DEF PAYLOAD_FOLDER

An update killed by a log-off on a nearly full disk left its eight files: the four new
ones it had staged and the four old ones it kept. In the next session the first program
to start took the killed run's process id, as the first program of a new wineserver
always does. The next "-u" must see that this program started after the leftovers were
made, so that it is not their maker: they go, and the update fits on the disk and ends
with 0.

Runs inside a suite of tools/wine-suite.sh: WINEPREFIX is set and a server runs.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

from program_files import program_files

installer, table, payload_folder = sys.argv[1:4]
prefix = os.environ["WINEPREFIX"]
drive_c = os.path.realpath(os.path.join(prefix, "drive_c"))
suite = os.path.dirname(prefix)
product = os.path.join(drive_c, "Zentrovia", "Kolvara")
programs_log = os.path.join(suite, "programs.log")
# Another program of the user's, which the installer has no reason to stop.
other_program = os.path.join(drive_c, "otro", "otro.exe")

files = program_files(table, payload_folder, drive_c)


def wine(*args, timeout=120):
    with tempfile.TemporaryFile("w+") as output:
        return subprocess.run(["wine", *args], stdin=subprocess.DEVNULL, stdout=output, stderr=subprocess.DEVNULL,
                              timeout=timeout)


def new_session():
    """The server ended, as at a log-off, and a new one started."""
    subprocess.run(["wineserver", "-k"], stderr=subprocess.DEVNULL)
    subprocess.run(["wineserver", "-w"])
    subprocess.run(["wineserver", "-p"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=True)


def first_program():
    """The session's first program of the user's, started and up: its process id."""
    if os.path.exists(programs_log):
        os.remove(programs_log)
    subprocess.Popen(["wine", other_program], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                     stderr=subprocess.DEVNULL, env=dict(os.environ, KOLVARA_SAMPLE_LOG=programs_log))
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        if os.path.exists(programs_log) and open(programs_log).read().strip():
            return int(open(programs_log).read().split()[1])
        time.sleep(0.05)
    return None


def leftovers():
    found = []
    for folder, _, names in os.walk(product):
        found += [n for n in names if n.endswith((".nuevo", ".viejo"))]
    return sorted(found)


def main():
    os.makedirs(os.path.dirname(other_program), exist_ok=True)
    shutil.copyfile(os.path.join(payload_folder, "hushbox.exe"), other_program)
    new_session()
    reused = first_program()
    if reused is None:
        print("FAILED: the session's first program did not start")
        print("0 passed, 1 failed")
        return 1

    # A disk with room for one set beside the old one, as the product's own tree.
    os.makedirs(product, exist_ok=True)
    if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m", "tmpfs", product], stderr=subprocess.DEVNULL).returncode:
        print("mounting a small disk is not allowed on this machine: skipped")
        print("0 passed, 0 failed, 1 skipped")
        return 0
    try:
        return check(reused)
    finally:
        subprocess.run(["wineserver", "-k"], stderr=subprocess.DEVNULL)  # nothing of it holds the disk
        subprocess.run(["wineserver", "-w"])
        subprocess.run(["umount", product])


def check(reused):
    # What the killed update left, named by its process id: staged new files, and the old
    # ones kept under a second name.
    wine("taskkill", "/f", "/im", "otro.exe")
    set_size = 0
    for windows, unix, new, old in files:
        os.makedirs(os.path.dirname(unix), exist_ok=True)
        with open(unix, "wb") as out:
            out.write(old)
        with open("%s.%x-0.nuevo" % (unix, reused), "wb") as out:
            out.write(new)
        os.link(unix, "%s.%x-0.viejo" % (unix, reused))
        set_size += (len(new) + 4095) // 4096 * 4096
    made = leftovers()
    free = shutil.disk_usage(product).free
    with open(os.path.join(product, "relleno"), "wb") as out:
        out.write(b"\0" * max(0, free - set_size // 2))  # half a set is left: too little unless they go
    time.sleep(2.5)  # later than the coarsest file times allow for

    new_session()
    taker = first_program()
    if taker != reused:
        print("FAILED: the first program of the new session got id %s, not %x as before" % (taker, reused))
        print("0 passed, 1 failed")
        return 1
    code = wine(installer, "-u").returncode
    problems = []
    if code != 0:
        problems.append("the -u ended with %d" % code)
    for windows, unix, new, old in files:
        if not os.path.exists(unix) or open(unix, "rb").read() != new:
            problems.append("%s is not new" % windows)
    if leftovers():
        problems.append("left: %s" % " ".join(leftovers()))
    for problem in problems:
        print("FAILED: %s" % problem)
    print("%d leftovers of id %x, whose id a program started later took: %s" % (len(made), reused,
                                                                                 "removed, the -u fit" if not problems
                                                                                 else "not handled"))
    print("%d passed, %d failed" % (0 if problems else 1, 1 if problems else 0))
    return 1 if problems else 0


sys.exit(main())
