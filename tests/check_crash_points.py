#!/usr/bin/env python3
"""check_crash_points.py MODE INSTALLER STEP_SERVER PROGRAM_FILES_DEF PAYLOAD_FOLDER [mixed]

A run of the installer (MODE "-s": a fresh install, "-u": an update) over an earlier
install, stopped at each of its file-system steps in the product's tree and killed
there, as Task Manager, a log-off or a power cut would. Wine makes every rename, link
and deletion in its server; STEP_SERVER, loaded into the server, writes each step down
and holds the whole prefix after it until told to go on, so the tree is looked at
exactly as that step left it. At each step every program file name must hold a whole
file, old or new; after the kill, the next "-u" (what the product's update program
runs) must end with 0, all four files new, nothing of the killed run left and the
product's autostart value in place. With "mixed", every other program file of the
earlier install holds the new bytes already: the run must leave those alone (no step
names them) and still end with all four new, or all four as they were, at every step.

Runs inside a suite of tools/wine-suite.sh: WINEPREFIX is set and a server runs.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

from program_files import program_files

mode, installer, step_server, table, payload_folder = sys.argv[1:6]
mixed = sys.argv[6:7] == ["mixed"]
prefix = os.environ["WINEPREFIX"]
drive_c = os.path.realpath(os.path.join(prefix, "drive_c"))
suite = os.path.dirname(prefix)
step_log = os.path.join(suite, "steps.log")
step_go = os.path.join(suite, "steps.go")
run_key = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Run"
settings_key = r"HKCU\Software\Zentrovia\Kolvara Plus"

# The program files of the layout's table: where each goes, and its new and old bytes.
files = program_files(table, payload_folder, drive_c)
product = os.path.dirname(files[0][1])
quoted_product = '"%s"' % files[0][0]


def wine(*args, timeout=120):
    """A Windows program run to its end: its exit code, and its output in stdout. Through a
    file: Wine's own services outlive the program and would hold a pipe open."""
    with tempfile.TemporaryFile("w+") as output:
        done = subprocess.run(["wine", *args], stdin=subprocess.DEVNULL, stdout=output, stderr=subprocess.DEVNULL,
                              timeout=timeout)
        output.seek(0)
        done.stdout = output.read()
    return done


def go(number):
    with open(step_go, "w") as out:
        out.write("%d\n" % number)


def steps():
    try:
        return open(step_log).read().splitlines()
    except FileNotFoundError:
        return []


def run_value():
    out = wine("reg", "query", run_key, "/v", "kolvara").stdout
    match = re.search(r"kolvara\s+REG_SZ\s+(.*)", out)
    return match.group(1).strip() if match else None


def earlier_install():
    """The old files, a file of the tree's own, the settings and the autostart value."""
    shutil.rmtree(os.path.join(drive_c, "Zentrovia"), ignore_errors=True)
    for i, (windows, unix, new, old) in enumerate(files):
        os.makedirs(os.path.dirname(unix), exist_ok=True)
        with open(unix, "wb") as out:
            out.write(new if mixed and i % 2 else old)
    os.makedirs(os.path.join(product, "datos"), exist_ok=True)
    with open(os.path.join(product, "datos", "extra.txt"), "wb") as out:
        out.write(b"datos del usuario")
    wine("reg", "add", settings_key, "/f")
    wine("reg", "add", run_key, "/v", "kolvara", "/d", quoted_product, "/f")


def whole_files():
    """None when every name holds a whole old or new file, else what is wrong."""
    for windows, unix, new, old in files:
        try:
            now = open(unix, "rb").read()
        except OSError as error:
            return "%s holds no file (%s)" % (windows, error.strerror)
        if now not in (new, old):
            return "%s holds %d bytes that are neither the old file nor the new one" % (windows, len(now))
    return None


def leftovers():
    found = []
    for folder, _, names in os.walk(product):
        found += [os.path.join(folder, n) for n in names if n.endswith((".nuevo", ".viejo"))]
    return found


def stop_product():
    """The product that an update starts at its end, so that the next run stops nothing."""
    wine("taskkill", "/f", "/im", os.path.basename(files[0][0]))


def start_installer(arguments):
    return subprocess.Popen(["wine", installer, *arguments], stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def next_update_repairs():
    """None when the next -u ends with 0 and leaves the product whole, else what is wrong."""
    go(10**9)
    code = wine(installer, "-u").returncode
    stop_product()
    if code != 0:
        return "the next -u ended with %d" % code
    for windows, unix, new, old in files:
        if not os.path.exists(unix) or open(unix, "rb").read() != new:
            return "after the next -u, %s is not new" % windows
    if leftovers():
        return "after the next -u, left: %s" % " ".join(os.path.basename(p) for p in leftovers())
    value = run_value()
    if value != quoted_product:
        return "after the next -u, the autostart value is %r" % value
    return None


def main():
    # The server again, with the stepping library and what it needs to know.
    subprocess.run(["wineserver", "-k"], stderr=subprocess.DEVNULL)
    subprocess.run(["wineserver", "-w"])
    env = dict(os.environ, LD_PRELOAD=step_server, KOLVARA_STEP_FOLDER=os.path.join(drive_c, "Zentrovia"),
               KOLVARA_STEP_LOG=step_log, KOLVARA_STEP_GO=step_go)
    go(10**9)
    subprocess.run(["wineserver", "-p"], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=True)

    # One run through, to learn the steps.
    earlier_install()
    if os.path.exists(step_log):
        os.remove(step_log)
    code = wine(installer, mode).returncode
    stop_product()
    all_steps = steps()
    print("%s over an earlier install ends with %d after %d steps:" % (mode, code, len(all_steps)))
    for line in all_steps:
        print("  " + line.replace(drive_c, "C:"))
    if code != 0 or not all_steps:
        print("0 passed, 1 failed")
        return 1
    if mixed:
        left = [unix for i, (windows, unix, new, old) in enumerate(files) if i % 2]
        touched = [line for line in all_steps if any(path in line for path in left)]
        if touched:
            print("FAILED: files that held the new bytes already were touched:")
            for line in touched:
                print("  " + line.replace(drive_c, "C:"))
            return 1

    passed = failed = 0
    for k in range(1, len(all_steps) + 1):
        earlier_install()
        if os.path.exists(step_log):
            os.remove(step_log)
        go(k - 1)
        run = start_installer([mode])
        deadline = time.monotonic() + 60
        while len(steps()) < k and run.poll() is None and time.monotonic() < deadline:
            time.sleep(0.005)
        reached = len(steps()) >= k
        problem = whole_files() if reached else "the run never reached step %d" % k
        run.kill()  # held by the server at its step: killed right there
        go(10**9)
        run.wait()
        problem = problem or next_update_repairs()
        step = all_steps[k - 1].replace(drive_c, "C:")
        if problem:
            failed += 1
            print("FAILED: killed after step %s: %s" % (step, problem))
        else:
            passed += 1
            print("killed after step %s: every name whole; the next -u repairs it" % step)
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


sys.exit(main())
