#!/usr/bin/python3
"""End to end: an engine on another machine, reached with --host, and a record of every
sample. Inside scripts/session.sh --bus, whose session bus has no engine at all, the test
makes a second user whose own session bus has velmora-sim on it and an sshd on 127.0.0.1 that
lets root in as that user (tests/support/loopback_ssh.py), then runs the monitor headless
(offscreen) with --host USER@127.0.0.1:PORT --start --record FILE: the monitor asks the user's
id through ssh and runs systemd-stdio-bridge there. After a few seconds SIGTERM ends the
monitor; it must end with status 0 and leave a record whose every row is whole: 34 columns,
world times increasing, totals equal to the sums of their columns. Last, --bus at an address
with nothing behind it fails at the first query with the usual boxes.

Needs root (for the second user and sshd); skips otherwise. Usage:
record_over_ssh_test.py MONITOR VELMORA_SIM"""
import csv
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import loopback_ssh  # noqa: E402

SKIPPED = 77
monitor_path, sim_path = sys.argv[1:3]
work = tempfile.mkdtemp(prefix="tavrel-record-e2e-")
engine = None
monitor = None


def stop_all():
    if monitor is not None and monitor.poll() is None:
        monitor.kill()
        monitor.wait()
    if engine is not None:
        engine.close()
    shutil.rmtree(work, ignore_errors=True)


def fail(message):
    print("FAIL: " + message)
    print("0 passed, 1 failed")
    stop_all()
    sys.exit(1)


try:
    engine = loopback_ssh.LoopbackSshEngine(sim_path)
except loopback_ssh.Unavailable as why:
    print(f"SKIP: {why}")
    stop_all()
    sys.exit(SKIPPED)
except RuntimeError as why:
    fail(str(why))

record = os.path.join(work, "samples.csv")
env = engine.environment(QT_QPA_PLATFORM="offscreen")
monitor = subprocess.Popen([monitor_path, "--host", engine.host, "--start", "--record", record],
                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
                           env=env)
# Until the record holds the header and SAMPLES whole rows, or the time is up.
SAMPLES = 5
deadline = time.monotonic() + 30
while True:
    if monitor.poll() is not None:
        fail(f"the monitor ended early with {monitor.returncode}: {monitor.stderr.read()}")
    try:
        with open(record, "rb") as f:
            written = f.read().count(b"\r\n")
    except FileNotFoundError:
        written = 0
    if written > SAMPLES:
        break
    if time.monotonic() > deadline:
        fail(f"only {max(written - 1, 0)} samples recorded in 30 s of a world at rate 20")
    time.sleep(0.05)
monitor.send_signal(signal.SIGTERM)
try:
    status = monitor.wait(15)
except subprocess.TimeoutExpired:
    fail("the monitor did not end within 15 s of SIGTERM")
if status != 0:
    fail(f"the monitor ended with {status} on SIGTERM: {monitor.stderr.read()}")

with open(record, newline="") as f:
    text = f.read()
if not text.endswith("\r\n"):
    fail("the record does not end with a whole row")
rows = list(csv.reader(text.splitlines()))
header, samples = rows[0], rows[1:]
if len(header) != 36 or header[:3] != ["wall_time", "run_start", "world_time"] or \
        header[-1] != "total_speed":
    fail(f"header {header}")
if len(samples) < SAMPLES:
    fail(f"only {len(samples)} samples in the record, {SAMPLES} were written")
times = []
for number, row in enumerate(samples, 1):
    if len(row) != 36:
        fail(f"row {number} has {len(row)} columns")
    times.append(int(row[2]))
    for column in range(3):
        cells = [row[3 + 3 * individual + column] for individual in range(10)]
        if row[33 + column] == "":  # an empty population: no readings, no totals
            if any(cells):
                fail(f"row {number}: an empty total over {cells}")
            continue
        total = sum(float(cell) for cell in cells if cell.strip() != "")
        if float(row[33 + column]) != total:
            fail(f"row {number}: total {row[33 + column]} is not the sum of {cells}")
if any(later <= earlier for earlier, later in zip(times, times[1:])):
    fail(f"world times do not increase: {times}")
walls = [row[0] for row in samples]
if walls != sorted(walls) or len({row[1] for row in samples}) != 1 or samples[0][1] > walls[0]:
    fail(f"wall times {walls[0]} to {walls[-1]}, run starts {sorted({row[1] for row in samples})}")

# An address with nothing behind it fails at the first engine query, with the usual boxes.
nowhere = subprocess.run([monitor_path, "--bus", f"unix:path={work}/no-bus", "--start"],
                         capture_output=True, text=True, env=env, timeout=30)
boxes = [line for line in nowhere.stderr.splitlines() if line.startswith("tavrel-monitor: ")]
if nowhere.returncode != 1 or len(boxes) != 2 or \
        boxes[0] != "tavrel-monitor: Could not construct interface to Velmora." or \
        not boxes[1].startswith("tavrel-monitor: Run-time error '429': "):
    fail(f"a bus with nothing behind it: status {nowhere.returncode}, boxes {boxes}")

stop_all()
print(f"PASS: {len(samples)} samples over ssh, world times {times[0]} to {times[-1]}")
print("1 passed, 0 failed")
