#!/usr/bin/python3
"""End to end: the record written into pipes, one row per way a reader can behave. Inside
scripts/session.sh --bus with the build tree's service folder, so the monitor's first query
activates velmora-sim; the monitor runs headless (offscreen) with --start. A reader that goes
away is one message and monitoring goes on; a FIFO that nobody reads is refused at start; a
reader that stalls holds up nothing, SIGTERM included, and gets whole rows when it reads again.

Usage: record_into_pipes_test.py MONITOR"""
import csv
import fcntl
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

monitor_path = sys.argv[1]
work = tempfile.mkdtemp(prefix="tavrel-pipes-e2e-")
env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
STOPPED = "Recording has stopped."
COLUMNS = 36


def start(record, stdout):
    return subprocess.Popen([monitor_path, "--start", "--record", record], stdout=stdout,
                            stderr=subprocess.PIPE, text=True, env=env)


def end(monitor, problems):
    """SIGTERM, which must end the monitor with status 0 in time; returns its stderr."""
    monitor.send_signal(signal.SIGTERM)
    try:
        status = monitor.wait(10)
    except subprocess.TimeoutExpired:
        monitor.kill()
        monitor.wait()
        problems.append("SIGTERM did not end the monitor within 10 s")
        return monitor.stderr.read()
    if status != 0:
        problems.append(f"ended with status {status} on SIGTERM")
    return monitor.stderr.read()


def whole_rows(data, problems):
    rows = list(csv.reader(data.decode().splitlines()))
    if not rows or rows[0][:3] != ["wall_time", "run_start", "world_time"]:
        problems.append(f"no header first: {data[:80]!r}")
        return []
    for number, row in enumerate(rows[1:], 1):
        if len(row) != COLUMNS:
            problems.append(f"row {number} has {len(row)} fields")
    return rows[1:]


def reader_goes_away():
    problems = []
    monitor = start("-", subprocess.PIPE)
    first = monitor.stdout.buffer.read(300)  # as `| head -c 300` does
    monitor.stdout.close()
    time.sleep(2.5)  # samples go on meanwhile
    if monitor.poll() is not None:
        problems.append(f"ended with status {monitor.returncode} once the reader went away")
        errors = monitor.stderr.read()
    else:
        errors = end(monitor, problems)
    if not first.startswith(b"wall_time,run_start,world_time,"):
        problems.append(f"the reader got {first[:40]!r}")
    stopped = [line for line in errors.splitlines() if STOPPED in line]
    if len(stopped) != 1 or "standard output" not in stopped[0]:
        problems.append(f"messages {stopped}, expected one that names standard output")
    return problems


def nobody_reads_the_fifo():
    problems = []
    fifo = os.path.join(work, "nobody.csv")
    os.mkfifo(fifo)
    monitor = start(fifo, subprocess.DEVNULL)
    try:
        status = monitor.wait(10)
    except subprocess.TimeoutExpired:
        monitor.kill()
        monitor.wait()
        return ["still waiting for a reader of the FIFO after 10 s"]
    errors = monitor.stderr.read()
    if status != 1 or fifo not in errors or "nobody reads" not in errors:
        problems.append(f"status {status}, stderr {errors!r}")
    return problems


def reader_stalls_then_reads():
    problems = []
    read_end, write_end = os.pipe()
    fcntl.fcntl(read_end, fcntl.F_SETPIPE_SZ, 4096)  # full after some 20 rows
    monitor = start("-", write_end)
    os.close(write_end)
    time.sleep(4)  # some 40 samples at the world's rate: the pipe is full, rows wait
    if monitor.poll() is not None:
        return [f"ended with status {monitor.returncode} while the reader stalled"]
    os.set_blocking(read_end, False)
    data = b""
    deadline = time.monotonic() + 3
    while time.monotonic() < deadline:  # the reader is back; the backlog goes out on ticks
        try:
            chunk = os.read(read_end, 65536)
        except BlockingIOError:
            chunk = b""
        data += chunk
        time.sleep(0.05)
    errors = end(monitor, problems)
    try:
        data += os.read(read_end, 1 << 20)
    except BlockingIOError:
        pass
    os.close(read_end)
    rows = whole_rows(data, problems)
    times = [int(row[2]) for row in rows if len(row) == COLUMNS]
    if len(times) < 30:
        problems.append(f"only {len(times)} rows reached the reader")
    if any(later <= earlier for earlier, later in zip(times, times[1:])):
        problems.append("world times do not increase: rows lost or repeated")
    if STOPPED in errors:
        problems.append("recording stopped although the reader came back")
    return problems


ROWS = [
    ("reader goes away (| head -c 300)", reader_goes_away),
    ("FIFO that nobody reads", nobody_reads_the_fifo),
    ("reader stalls, then reads", reader_stalls_then_reads),
]

failed = 0
for what, row in ROWS:
    problems = row()
    print(("FAIL: " if problems else "PASS: ") + what + "".join("\n  " + p for p in problems))
    failed += bool(problems)
shutil.rmtree(work, ignore_errors=True)
print(f"{len(ROWS) - failed} passed, {failed} failed")
sys.exit(1 if failed else 0)
