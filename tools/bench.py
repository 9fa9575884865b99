#!/usr/bin/env python3
"""make bench: what the installer costs the end user, each figure beside its comparison
measured in the same run, as medians with min-max over interleaved runs under Wine with
a warm wineserver. Writes build/bench/results.md and prints it; with DOCS=1 in the
environment (make bench DOCS=1) it also puts the table into docs/testing.md."""

import datetime
import os
import platform
import random
import re
import statistics
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(ROOT, "build")
BENCH = os.path.join(BUILD, "bench")
# The program files' table (resource name, file name), and the maker's files' sizes.
TABLE = [line.split() for line in
         subprocess.run([os.path.join(ROOT, "tools", "program-files.sh")], check=True, capture_output=True,
                        text=True).stdout.splitlines()]
NAMES = [row[1].removesuffix(".exe") for row in TABLE]
TARGETS = [row[2] for row in TABLE]  # C:\... as the layout has them
MAKER_SIZES = {"kolvara": 5733907, "refresher": 2117632, "unsetup": 4108819, "hushbox": 3985408}
REAL_SIZES = [MAKER_SIZES.get(name, 4 << 20) for name in NAMES]
RUNS = int(os.environ.get("BENCH_RUNS", "21"))


def sh(*args, **kw):
    return subprocess.run(args, check=True, capture_output=True, text=True, **kw).stdout


def windows(path):
    return "Z:" + path.replace("/", "\\")


def make_real_size_payloads():
    """The stand-ins padded with incompressible bytes to the real program files' sizes."""
    folder = os.path.join(BENCH, "payloads")
    os.makedirs(folder, exist_ok=True)
    rng = random.Random(20261221)
    for name, size in zip(NAMES, REAL_SIZES):
        with open(os.path.join(BUILD, "samples", name + ".exe"), "rb") as f:
            data = f.read()
        data += rng.randbytes(size - len(data))
        path = os.path.join(folder, name + ".exe")
        if not os.path.exists(path) or open(path, "rb").read() != data:
            with open(path, "wb") as f:
                f.write(data)
    return folder


def build_real_size(payloads):
    tree = os.path.join(BENCH, "real-size")
    sh("cmake", "-S", ROOT, "--preset", "default", "-B", tree, "-DPAYLOAD_DIR=" + payloads)
    sh("cmake", "--build", tree, "--target", "KolvaraSetup", "floor_update")
    return os.path.join(tree, "KolvaraSetup.exe"), os.path.join(tree, "floor_update.exe")


def build_nsis(payloads):
    script = os.path.join(ROOT, "tools", "bench", "same_job.nsi")
    built = {}
    for label, extra in (("off", ["-DNOCOMPRESS"]), ("default", [])):
        out = os.path.join(BENCH, f"nsis-{label}.exe")
        sh("makensis", "-V1", f"-DPAYLOADS={payloads}", f"-DOUTFILE={out}", *extra, script)
        built[label] = out
    return built


class Wine:
    def __init__(self):
        root = os.path.join(BENCH, "wine")
        env_dump = sh("bash", "-c", f'source "{ROOT}/tools/wine-env.sh" "{root}" && wine_prefix_ready && wine_server_start && env -0')
        self.env = dict(line.split("=", 1) for line in env_dump.split("\0") if "=" in line)
        self.drive_c = os.path.join(self.env["WINEPREFIX"], "drive_c")
        browser = os.path.join(ROOT, "tools", "browser-stand-in.sh")  # writes pages.log beside the prefix
        self.run("cmd", "/c", "exit")  # starts Wine's services before anything is timed
        self.run("reg", "add", r"HKCU\Software\Wine\WineBrowser", "/v", "Browsers", "/d", browser, "/f")
        self.probe_exe = windows(os.path.join(BUILD, "tools", "bench", "bench_probe.exe"))

    def run(self, *args):
        # Through a file: Wine's services outlive the program and would keep a pipe open.
        with tempfile.TemporaryFile(mode="w+") as out:
            subprocess.run(["wine", *args], env=self.env, stdout=out, stderr=subprocess.DEVNULL)
            out.seek(0)
            return out.read()

    def probe(self, *args):
        out = self.run(self.probe_exe, *args).split()
        return [float(x) for x in out]

    def installed(self, target):
        return os.path.join(self.drive_c, *target[3:].split("\\"))

    def differ(self, count):
        """The last byte of the first count installed program files turned, so that an
        update finds them different only at their very end: the comparison's worst case."""
        for target in TARGETS[:count]:
            with open(self.installed(target), "r+b") as f:
                f.seek(-1, os.SEEK_END)
                last = f.read(1)
                f.seek(-1, os.SEEK_END)
                f.write(bytes([last[0] ^ 1]))

    def product_tree(self):
        os.makedirs(os.path.join(self.drive_c, "Zentrovia", "Kolvara", "Tools"), exist_ok=True)

    def stop(self):
        self.run(self.probe_exe, "stop")

    def close(self):
        subprocess.run(["wineserver", "-k"], env=self.env)


def stats(values):
    return statistics.median(values), min(values), max(values)


def fmt(values, unit, scale=1.0, digits=0):
    m, lo, hi = (v * scale for v in stats(values))
    return f"{m:.{digits}f} {unit} ({lo:.{digits}f}–{hi:.{digits}f})"


def main():
    os.makedirs(BENCH, exist_ok=True)
    payloads = make_real_size_payloads()
    print("make bench: building the real-size installer and the NSIS installers ...", flush=True)
    real, floor = build_real_size(payloads)
    nsis = build_nsis(payloads)
    tiny = os.path.join(BUILD, "KolvaraSetup.exe")
    wine = Wine()
    try:
        rows = measure(wine, tiny, real, floor, nsis)
    finally:
        wine.close()
    payload_total = sum(REAL_SIZES)
    table = render(rows, real, nsis["off"], payload_total)
    print(table)
    with open(os.path.join(BENCH, "results.md"), "w") as f:
        f.write(table)
    print("make bench: the table is in build/bench/results.md", flush=True)
    if os.environ.get("DOCS") == "1":
        update_docs(table)
        print("make bench: and in docs/testing.md", flush=True)


def measure(wine, tiny, real, floor, nsis):
    start = {"tiny": [], "real": []}
    memory = {"tiny": [], "real": []}
    print(f"start-up, {RUNS} runs each ...", flush=True)
    for round in range(RUNS):
        pair = [("tiny", tiny), ("real", real)]
        for label, exe in pair if round % 2 == 0 else reversed(pair):  # no side always goes first
            ms, private = wine.probe("window", windows(exe))
            start[label].append(ms)
            memory[label].append(private)

    print(f"-u with nothing running, {RUNS} runs each ...", flush=True)
    update = {"ours": [], "ours-same": [], "ours-one": [], "floor": [], "floor-no-flush": [], "floor-backups": [],
              "nsis-off": [], "nsis-default": [], "tiny": []}
    peak = {"ours": [], "tiny": []}
    wine.product_tree()
    # Every run leaves the release's four files installed; "ours" (all four differ) and
    # "ours-one" (kolvara.exe differs) first turn the last byte of that many.
    differing = {"ours": len(TARGETS), "ours-one": 1}
    cases = [("ours", [windows(real), "-u"]), ("ours-same", [windows(real), "-u"]),
             ("ours-one", [windows(real), "-u"]), ("floor", [windows(floor)]),
             ("floor-no-flush", [windows(floor), "--no-flush"]), ("floor-backups", [windows(floor), "--backups"]),
             ("nsis-off", [windows(nsis["off"]), "/S"]),
             ("nsis-default", [windows(nsis["default"]), "/S"]), ("tiny", [windows(tiny), "-u"])]
    wine.probe("run", windows(real), "-s")  # the release installed once before the first round
    wine.stop()
    for round in range(RUNS):
        for label, cmd in cases[round % len(cases):] + cases[:round % len(cases)]:  # the order rotates
            if label in differing:
                wine.differ(differing[label])
            wall, cpu, peak_bytes, code = wine.probe("run", *cmd)
            if code != 0:
                sys.exit(f"make bench: {label} ended with exit code {int(code)}")
            update[label].append(wall)
            if label in peak:
                peak[label].append(peak_bytes)
            wine.stop()

    print("fresh install over an earlier tree (3000 ms of waits), 3 runs ...", flush=True)
    share = []
    for _ in range(3):
        wine.product_tree()
        wall, cpu, _, code = wine.probe("run", windows(real), "-s")
        wine.stop()
        share.append(cpu / wall)

    print("WaitWithMessages(2000), 3 runs ...", flush=True)
    wait_share = []
    for _ in range(3):
        wall, cpu = wine.probe("wait", "2000")
        wait_share.append(cpu / wall)
    return dict(start=start, memory=memory, update=update, peak=peak, share=share, wait_share=wait_share)


def render(r, real, nsis_off, payload_total):
    # Within one round the two runs are seconds apart; the median of those ratios is
    # far steadier on a noisy machine than the ratio of two medians.
    ratio = lambda a, b: statistics.median(x / y for x, y in zip(a, b))
    difference = lambda a, b: f"{statistics.median(x - y for x, y in zip(a, b)):.0f}"
    ours_size = os.path.getsize(real) - payload_total
    nsis_size = os.path.getsize(nsis_off) - payload_total
    su, mem, up = r["start"], r["memory"], r["update"]
    extra_peak = statistics.median(r["peak"]["ours"]) - statistics.median(r["peak"]["tiny"])
    lines = [
        "| what was measured | result | compared with | ratio |",
        "|---|---|---|---|",
        f"| start-up to the window, real-size payloads | {fmt(su['real'], 'ms')} | the same with tiny payloads: "
        f"{fmt(su['tiny'], 'ms')} | {ratio(su['real'], su['tiny']):.2f} |",
        f"| private memory at the window, real-size payloads | {fmt(mem['real'], 'MB', 1e-6, 2)} | the same with "
        f"tiny payloads: {fmt(mem['tiny'], 'MB', 1e-6, 2)} | {ratio(mem['real'], mem['tiny']):.2f} |",
        f"| `-u` over the same release | {fmt(up['ours-same'], 'ms')} | NSIS without compression: "
        f"{fmt(up['nsis-off'], 'ms')} | {ratio(up['ours-same'], up['nsis-off']):.2f} |",
        f"| `-u` over the same release | {fmt(up['ours-same'], 'ms')} | the never-worse floor: "
        f"{fmt(up['floor-backups'], 'ms')} | {ratio(up['ours-same'], up['floor-backups']):.2f} |",
        f"| `-u` where one of the four differs (`kolvara.exe`, in its last byte) | {fmt(up['ours-one'], 'ms')} "
        f"| NSIS without compression: {fmt(up['nsis-off'], 'ms')} | {ratio(up['ours-one'], up['nsis-off']):.2f} |",
        f"| `-u` where one of the four differs | {fmt(up['ours-one'], 'ms')} | the never-worse floor: "
        f"{fmt(up['floor-backups'], 'ms')} | {ratio(up['ours-one'], up['floor-backups']):.2f} |",
        f"| `-u` where all four differ (each in its last byte) | {fmt(up['ours'], 'ms')} | the never-worse floor: "
        f"{fmt(up['floor-backups'], 'ms')} | {ratio(up['ours'], up['floor-backups']):.2f} |",
        f"| `-u` where all four differ | {fmt(up['ours'], 'ms')} | NSIS without compression: "
        f"{fmt(up['nsis-off'], 'ms')} | {ratio(up['ours'], up['nsis-off']):.2f} |",
        f"| `-u` where all four differ, real-size payloads | {fmt(up['ours'], 'ms')} | the floor, the same durable "
        f"job in the fewest calls: {fmt(up['floor'], 'ms')} | {ratio(up['ours'], up['floor']):.2f} |",
        f"| what the flush before each replace costs | {difference(up['floor'], up['floor-no-flush'])} ms "
        f"| the floor without it: {fmt(up['floor-no-flush'], 'ms')} | {ratio(up['floor'], up['floor-no-flush']):.2f} |",
        f"| what keeping the old files until all four are in costs | "
        f"{difference(up['floor-backups'], up['floor'])} ms | the floor without it: {fmt(up['floor'], 'ms')} "
        f"| {ratio(up['floor-backups'], up['floor']):.2f} |",
        f"| `-u` where all four differ | {fmt(up['ours'], 'ms')} | NSIS with its default compression: "
        f"{fmt(up['nsis-default'], 'ms')} | {ratio(up['ours'], up['nsis-default']):.2f} |",
        f"| processor time over wall time, a fresh install over a tree | {fmt(r['share'], '%', 100, 2)} | | |",
        f"| processor time over wall time, `WaitWithMessages(2000)` | {fmt(r['wait_share'], '%', 100, 2)} | | |",
        f"| the executable without its payloads | {ours_size / 1024:.0f} KiB | the NSIS stub: {nsis_size / 1024:.0f} KiB "
        f"| {ours_size / nsis_size:.2f} |",
        f"| peak private memory during `-u`, real-size payloads | {fmt(r['peak']['ours'], 'MB', 1e-6, 2)} "
        f"| the same with tiny payloads: {fmt(r['peak']['tiny'], 'MB', 1e-6, 2)}; the payloads: "
        f"{payload_total / 1e6:.2f} MB | {extra_peak / payload_total:.2f} of the payloads more |",
    ]
    cpu = "unknown processor"
    try:
        cpu = re.search(r"model name\s*:\s*(.*)", open("/proc/cpuinfo").read()).group(1)
    except (OSError, AttributeError):
        pass
    stamp = datetime.date.today().isoformat()
    head = (f"Measured {stamp} on {cpu}, {os.cpu_count()} cores, {platform.system()} {platform.release()}, "
            f"{sh('wine', '--version').strip()}; medians of {RUNS} interleaved runs (min–max); "
            f"each ratio is the median of the ratios within a round.\n\n")
    notes = (
        "\nReading the `-u` rows: the floor is a program of our own that does the same durable job in the "
        "fewest calls (the product's programs stopped from one reading of the process list, each file "
        "written, flushed and put in place in one step, the two shortcuts in the single-threaded COM "
        "apartment, the page, the product), with no window and none of the installer's checks (the "
        "folders held against links, the probe of each target, the leftovers of a killed run, the old "
        "files kept until all four are in). The "
        "installer reads the process list afresh for each of the four names, as its stop phase asks. "
        "NSIS flushes nothing, so its row carries the flush's cost too. The never-worse floor is that "
        "program with the old files kept until all four are in (`--backups`): the installer's guarantees "
        "in the fewest calls, which rewrites all four files every time. Where all four differ the "
        "installer also reads each old file to its last byte before it writes, which is what the "
        "comparison costs when nothing is the same; NSIS and the floors rewrite every file on every run.\n")
    return head + "\n".join(lines) + "\n" + notes


def update_docs(table):
    path = os.path.join(ROOT, "docs", "testing.md")
    text = open(path).read()
    section = ("## Benchmarks\n\n`make bench` measures these, writes the table to `build/bench/results.md` and prints\n"
               "it; `make bench DOCS=1` also puts it here. The latest table:\n\n" + table)
    if "## Benchmarks\n" in text:
        text = re.sub(r"## Benchmarks\n.*?(?=\n## |\Z)", section.rstrip("\n") + "\n", text, flags=re.S)
    else:
        text = text.rstrip("\n") + "\n\n" + section
    open(path, "w").write(text)


if __name__ == "__main__":
    main()
