#!/usr/bin/python3
"""The installed monitor, headless, on the session bus that dbus-run-session gives this script:
its first query makes the bus start the installed simulator from its D-Bus service file.

  headless.py record    a record of at least 20 samples whose totals are the sums of its cells
  headless.py metrics   a scrape of --metrics: Prometheus's text, with samples counted

Every wait has a time limit and says what did not happen."""
import csv
import io
import os
import re
import signal
import socket
import subprocess
import sys
import tempfile
import time
import urllib.request

SERIES = ("age", "energy", "speed")
ROWS = 10
WAIT = 60.0
work = os.environ.get("AUTOPKGTEST_TMP") or tempfile.mkdtemp(prefix="tavrel-autopkgtest-")
runtime = os.path.join(work, "runtime")
os.makedirs(runtime, mode=0o700, exist_ok=True)
environment = dict(os.environ, QT_QPA_PLATFORM="offscreen", XDG_RUNTIME_DIR=runtime,
                   LANG="C.UTF-8")
for name in ("DISPLAY", "WAYLAND_DISPLAY", "LC_ALL", "LANGUAGE"):
    environment.pop(name, None)
monitor = None
log_path = os.path.join(work, "monitor.stderr")


def fail(message):
    print("FAIL: " + message)
    if monitor is not None and monitor.poll() is None:
        monitor.kill()
        monitor.wait()
    with open(log_path, encoding="utf-8", errors="replace") as log:
        text = log.read()
    if text:
        print("the monitor's stderr:\n" + text)
    sys.exit(1)


def start_monitor(*options):
    global monitor
    with open(log_path, "w") as log:
        monitor = subprocess.Popen(["tavrel-monitor", "--start", *options], env=environment,
                                   stdout=subprocess.DEVNULL, stderr=log)


def wait_for(what, check):
    deadline = time.monotonic() + WAIT
    while time.monotonic() < deadline:
        if monitor.poll() is not None:
            fail(f"the monitor ended with status {monitor.returncode} before {what}")
        result = check()
        if result:
            return result
        time.sleep(0.1)
    fail(f"{what} did not happen within {WAIT:.0f} s")


def stop_monitor():
    monitor.send_signal(signal.SIGTERM)
    try:
        status = monitor.wait(10)
    except subprocess.TimeoutExpired:
        fail("SIGTERM did not end the monitor within 10 s")
    if status != 0:
        fail(f"SIGTERM ended the monitor with status {status}, not 0")


def check_engine_is_installed_simulator():
    reply = subprocess.run(
        ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
         "/org/freedesktop/DBus", "org.freedesktop.DBus.GetConnectionUnixProcessID",
         "string:ZEB2.OLE"], capture_output=True, text=True, timeout=10)
    match = re.search(r"uint32 (\d+)", reply.stdout)
    if not match:
        fail("nobody owns ZEB2.OLE on the bus: " + reply.stderr.strip())
    program = os.readlink(f"/proc/{match.group(1)}/exe")
    if program != "/usr/bin/velmora-sim":
        fail(f"ZEB2.OLE is owned by {program}, not by the installed /usr/bin/velmora-sim")


def number(text):
    return float(text) if text != "" else None


def check_row(line, row):
    """The totals are the column sums of the cells (a blank cell counts for nothing)."""
    for series in SERIES:
        cells = [number(row[f"{series}_{i}"]) for i in range(1, ROWS + 1)]
        values = [value for value in cells if value is not None]
        total = number(row[f"total_{series}"])
        if not values:
            if total not in (None, 0.0):
                fail(f"row {line}: no {series} in the cells but a total of {total}")
            continue
        if total is None or abs(sum(values) - total) > 1e-6 * max(1.0, abs(total)):
            fail(f"row {line}: total_{series} is {total}, its cells add up to {sum(values)}")


def record():
    path = os.path.join(work, "samples.csv")
    start_monitor("--record", path)

    def rows():
        try:
            with open(path, newline="") as file:
                text = file.read()
        except FileNotFoundError:
            return None
        # Only whole rows: the last one may still be on its way.
        whole = text[:text.rfind("\r\n") + 2] if "\r\n" in text else ""
        lines = list(csv.DictReader(io.StringIO(whole, newline="")))
        return lines if len(lines) >= 20 else None

    wait_for("20 rows in the record", rows)
    check_engine_is_installed_simulator()
    stop_monitor()
    with open(path, newline="") as file:
        reader = csv.DictReader(file)
        expected = ["wall_time", "run_start", "world_time"]
        expected += [f"{s}_{i}" for i in range(1, ROWS + 1) for s in SERIES]
        expected += [f"total_{s}" for s in SERIES]
        if reader.fieldnames != expected:
            fail(f"the record's header is {reader.fieldnames}")
        rows_read = list(reader)
    runs = {row["run_start"] for row in rows_read}
    if len(runs) != 1:
        fail(f"one run gave {len(runs)} run_start values")
    times = [int(row["world_time"]) for row in rows_read]
    if any(later <= earlier for earlier, later in zip(times, times[1:])):
        fail(f"the world times do not rise from row to row: {times}")
    for line, row in enumerate(rows_read, start=2):
        check_row(line, row)
    if not any(row["total_energy"] for row in rows_read):
        fail("no row holds an individual")
    print(f"record: {len(rows_read)} rows, world time {times[0]} to {times[-1]}, totals add up")


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


SAMPLE_LINE = re.compile(
    r"^[a-zA-Z_:][a-zA-Z0-9_:]*(\{[^}]*\})? (?:[-+0-9.eE]+|[+-]?Inf|NaN)(?: -?[0-9]+)?$")


def metrics():
    port = free_port()
    start_monitor("--metrics", f"127.0.0.1:{port}")
    url = f"http://127.0.0.1:{port}/metrics"

    def scrape():
        try:
            with urllib.request.urlopen(url, timeout=5) as response:
                kind = response.headers.get("Content-Type", "")
                text = response.read().decode("utf-8")
        except OSError:
            return None
        match = re.search(r"^tavrel_samples_total(?:\{\})? (\S+)$", text, re.M)
        return (kind, text) if match and float(match.group(1)) >= 5 else None

    kind, text = wait_for("a scrape that counts 5 samples", scrape)
    stop_monitor()
    if not kind.startswith("text/plain"):
        fail(f"the figures come as {kind!r}, not Prometheus's text/plain")
    for line in text.splitlines():
        if line and not line.startswith("#") and not SAMPLE_LINE.match(line):
            fail(f"not a line of Prometheus's text format: {line!r}")
    for name in ("tavrel_sample_world_time_seconds", "tavrel_monitoring_running"):
        if not re.search(rf"^{name}(\{{\}})? ", text, re.M):
            fail(f"the scrape has no {name}")
    # The engine answered, and the monitor names its own version.
    if not re.search(r"^tavrel_engine_up(\{\})? 1$", text, re.M):
        fail("the scrape does not say that the engine is up")
    version = subprocess.run(["tavrel-monitor", "--version"], capture_output=True, text=True,
                             env=environment, timeout=30).stdout.split()[-1]
    if not re.search(rf'^tavrel_build_info\{{version="{re.escape(version)}"\}} 1$', text, re.M):
        fail(f"the scrape has no tavrel_build_info for version {version}")
    samples = re.search(r"^tavrel_samples_total(?:\{\})? (\S+)$", text, re.M).group(1)
    print(f"metrics: {len(text.splitlines())} lines from {url}, {samples} samples counted")


if __name__ == "__main__":
    {"record": record, "metrics": metrics}[sys.argv[1]]()
