#!/usr/bin/python3
"""End to end: the record written into pipes, one row per way a reader can behave. Inside
scripts/session.sh --bus with the build tree's service folder, so the monitor's first query
activates velmora-sim; the monitor runs headless (offscreen) with --start. A reader that goes
away is one message and monitoring goes on; a FIFO that nobody reads is refused at start; a
reader that stalls holds up nothing, SIGTERM included, and gets whole rows when it reads again.

Usage: record_into_pipes_test.py MONITOR"""
import array
import csv
import fcntl
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import termios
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


def wait_for(condition, seconds, what):
    """Polls `condition` until it holds; returns None, or what did not happen by `seconds`."""
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            return f"{what} within {seconds} s"
        time.sleep(0.05)
    return None


def world_time():
    """The world's time, asked of the engine as the monitor asks it, over a connection of its
    own (handles belong to the connection that made them); None while it cannot be had."""
    from gi.repository import Gio, GLib
    try:
        bus = Gio.DBusConnection.new_for_address_sync(
            os.environ["DBUS_SESSION_BUS_ADDRESS"],
            Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT |
            Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)

        def call(method, signature, arguments):
            return bus.call_sync("ZEB2.OLE", "/ZEB2/OLE", "ZEB2.OLE", method,
                                 GLib.Variant(signature, arguments), None,
                                 Gio.DBusCallFlags.NONE, 5000, None).unpack()

        handle = int(call("CreateCommand", "(n)", (1,))[0])
        call("LoadCommand", "(is)", (handle, "rtar 2 1 66,dde: putv ov00"))
        reply = call("RequestCommand", "(is)", (handle, ""))[2]
        call("DestroyCommand", "(i)", (handle,))
        bus.close_sync(None)
        return int(reply)
    except (GLib.Error, ValueError):
        return None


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
    # The next row's write fails: its message, and monitoring goes on.
    os.set_blocking(monitor.stderr.fileno(), False)
    said = []

    def told():
        try:
            said.append(os.read(monitor.stderr.fileno(), 65536).decode("utf-8", "replace"))
        except BlockingIOError:
            pass
        return STOPPED in "".join(said) or monitor.poll() is not None

    late = wait_for(told, 10, "no message that recording has stopped")
    if late:
        problems.append(late)
    if monitor.poll() is not None:
        problems.append(f"ended with status {monitor.returncode} once the reader went away")
        os.set_blocking(monitor.stderr.fileno(), True)
        errors = "".join(said) + monitor.stderr.read()
    else:
        os.set_blocking(monitor.stderr.fileno(), True)
        errors = "".join(said) + end(monitor, problems)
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
    # Until the pipe is full, and rows wait in the monitor: a row goes into a pipe whole or not
    # at all, so a full pipe lacks less than a row of its 4096 bytes.
    def full():
        waiting = array.array("i", [0])
        fcntl.ioctl(read_end, termios.FIONREAD, waiting)
        return waiting[0] > 4096 - 512 or monitor.poll() is not None

    late = wait_for(full, 20, "the pipe did not fill")
    if late:
        return [late]
    # Some 20 more samples' worth of world time (two units a tick at rate 20): their rows wait.
    filled_at = world_time()
    late = wait_for(lambda: filled_at is not None and (world_time() or 0) >= filled_at + 40, 20,
                    "the world did not go on")
    if late:
        return [late]
    if monitor.poll() is not None:
        return [f"ended with status {monitor.returncode} while the reader stalled"]
    os.set_blocking(read_end, False)
    data = b""

    def taken():  # the reader is back; the backlog goes out on ticks
        nonlocal data
        try:
            data += os.read(read_end, 65536)
        except BlockingIOError:
            pass
        return data.count(b"\r\n") > 30

    late = wait_for(taken, 20, "30 rows did not reach the reader")
    if late:
        problems.append(late)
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
    if not any(filled_at < time < filled_at + 40 for time in times):
        problems.append(f"no row of the samples taken while the pipe was full (world times "
                        f"{filled_at} to {filled_at + 40}) reached the reader")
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
