#!/usr/bin/python3
"""End to end: a headless monitor that outlives its engine, and the end of its record. Each row
runs on a private bus of its own, the monitor on Qt's offscreen platform with --start, and is
one ctest entry (the row's name is the second argument):

  engine_killed        --keep-running; the engine killed, then started again by hand: the
                       monitor stays, says so once, and samples the new world.
  engine_activated     the engine killed and started again by D-Bus activation: the restarted
                       world is sampled at once, its world time stepping back in the same run.
  bus_restarted        --keep-running; the bus daemon and its engine go, a new bus comes at the
                       same address: the link is opened again and sampling goes on.
  ssh_killed           --keep-running with --host through ssh to a second user on this
                       machine (tests/support/loopback_ssh.py; needs root, skips otherwise):
                       its ssh killed three times, the link is opened again each time and
                       sampling goes on.
  slow_reader_term     --record into a pipe that is full, SIGTERM: the rows that could not go
                       are counted on stderr; the rows that went are whole.
  reader_back_term     the same, but the reader reads on after SIGTERM: every row goes.
  start_refused        --metrics on a port that is taken: the monitor does not start, and
                       the record file it was given is not made.

Every wait has a limit and says what did not happen. The seconds each step took are printed,
for the figures; nothing here asserts a time.

Usage: keep_running_test.py MONITOR SIMULATOR SERVICES ROW"""
import csv
import fcntl
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import loopback_ssh  # noqa: E402
import private_bus  # noqa: E402
from loopback_port import free_port  # noqa: E402

monitor_path, simulator_path, services, row_name = sys.argv[1:5]
work = tempfile.mkdtemp(prefix="tavrel-keep-e2e-")
COLUMNS = 36
FAILURE_LINE = "Monitoring goes on and tries the engine again until it answers."
LIMIT = 12  # seconds any one wait may take


class Failed(Exception):
    pass


class Skipped(Exception):
    pass


def wait_for(what, condition, seconds=LIMIT):
    """Waits until condition() is true; fails naming `what` when `seconds` pass first. Returns
    the seconds it took."""
    began = time.monotonic()
    while not condition():
        if time.monotonic() - began > seconds:
            raise Failed(f"{what}: not within {seconds} s")
        time.sleep(0.02)
    return time.monotonic() - began


class Bus:
    """A dbus-daemon at a fixed socket, so that a new one can come at the same address."""

    def __init__(self, activatable):
        self.socket = os.path.join(work, "bus")
        self.listen = "unix:path=" + self.socket
        self.services = services if activatable else None
        self.daemon = None
        self.start()

    def start(self):
        env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=self.listen, VELMORA_SIM_RATE="20")
        self.daemon, self.address = private_bus.start(work, self.listen, services=self.services,
                                                      env=env)

    def stop(self):
        if self.daemon and self.daemon.poll() is None:
            self.daemon.kill()
            self.daemon.wait()
        if self.daemon:
            self.daemon.stdout.close()

    def engine_pid(self):
        out = subprocess.run(
            ["gdbus", "call", "--address", self.address, "--dest", "org.freedesktop.DBus",
             "--object-path", "/org/freedesktop/DBus", "--method",
             "org.freedesktop.DBus.GetConnectionUnixProcessID", "ZEB2.OLE"],
            capture_output=True, text=True, timeout=10).stdout
        found = re.search(r"uint32 (\d+)", out)
        return int(found.group(1)) if found else None


monitors = []  # every monitor started, for what they said when a row fails


class Monitor:
    """The monitor, its stderr gathered line by line as it comes."""

    def __init__(self, bus, *options, stdout=subprocess.DEVNULL, command=None, env=None):
        env = env or dict(os.environ, QT_QPA_PLATFORM="offscreen")
        command = command or [monitor_path, "--start", "--bus", bus.listen]
        self.process = subprocess.Popen([*command, *options], stdout=stdout,
                                        stderr=subprocess.PIPE, text=True, env=env)
        self.lines = []
        monitors.append(self)
        self.reader = threading.Thread(target=self._gather, daemon=True)
        self.reader.start()

    def _gather(self):
        for line in self.process.stderr:
            self.lines.append(line.rstrip("\n"))

    def alive(self):
        return self.process.poll() is None

    def said(self, text):
        return [line for line in self.lines if text in line]

    def end(self):
        """SIGTERM; returns the seconds until the monitor had gone and its status."""
        began = time.monotonic()
        self.process.send_signal(signal.SIGTERM)
        try:
            status = self.process.wait(LIMIT)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            raise Failed(f"SIGTERM did not end the monitor within {LIMIT} s")
        took = time.monotonic() - began
        self.reader.join(LIMIT)
        return took, status

    def stop(self):
        if self.alive():
            self.process.kill()
            self.process.wait()


def figure(port, name):
    """The value of the figure `name` (with its labels, if any) at /metrics, or None."""
    try:
        with urllib.request.urlopen(f"http://127.0.0.1:{port}/metrics", timeout=2) as got:
            text = got.read().decode()
    except OSError:
        return None
    found = re.search(rf"^{re.escape(name)} (\S+)$", text, re.M)
    return float(found.group(1)) if found else None


def record_rows(path):
    """The record's rows after its header, as [run_start, world_time]; whole rows only."""
    try:
        with open(path, newline="", encoding="utf-8") as record:
            rows = list(csv.reader(record))
    except FileNotFoundError:
        return []
    return [(row[1], int(row[2])) for row in rows[1:] if len(row) == COLUMNS]


def start_engine(bus, rate=20):
    """velmora-sim on `bus`. The engine that comes back after an outage runs at rate 1, so that
    its world time stays below the old world's (past 40, see old_world_past_40) for longer than
    any wait here, however long the monitor takes to come back: the record can then show the
    world stepping back."""
    engine = subprocess.Popen([simulator_path, "--bus", bus.listen, "--rate", str(rate)],
                              stderr=subprocess.DEVNULL)
    if not private_bus.wait_for_engine(bus.address, engine):
        raise Failed("the simulator did not take its name")
    return engine


def kill(pid):
    os.kill(pid, signal.SIGKILL)


def old_world_past_40(record):
    return any(t > 40 for _, t in record_rows(record))


def sampled_again(record, before):
    """Whether the record holds a row of a world that started again after the first `before`
    rows: one whose world time is lower than the last of those."""
    rows = record_rows(record)
    return len(rows) > before and any(t < rows[before - 1][1] for _, t in rows[before:])


def check_one_run_stepping_back(record, before):
    rows = record_rows(record)
    runs = {run for run, _ in rows}
    if len(runs) != 1:
        raise Failed(f"the record holds {len(runs)} runs, expected one: {sorted(runs)}")
    after = [t for _, t in rows[before:]]
    if not after or after[0] >= rows[before - 1][1]:
        raise Failed(f"the first row after the restart is at {after[:1]}, the last before at "
                     f"{rows[before - 1][1]}: the new world was not sampled at once")


def engine_killed(bus, monitor, record):
    engine = start_engine(bus)
    port = free_port()
    monitor = Monitor(bus, "--keep-running", "--record", record, "--metrics", str(port))
    try:
        wait_for("samples past world time 40", lambda: old_world_past_40(record))
        if figure(port, "tavrel_engine_up") != 1:
            raise Failed(f"tavrel_engine_up is {figure(port, 'tavrel_engine_up')} while sampling")
        engine.kill()
        engine.wait()
        said = wait_for("the failure line", lambda: monitor.said(FAILURE_LINE))
        print(f"  failure said {said:.2f} s after the kill")
        down = wait_for("tavrel_engine_up 0", lambda: figure(port, "tavrel_engine_up") == 0)
        print(f"  tavrel_engine_up 0 {said + down:.2f} s after the kill")
        if not figure(port, 'tavrel_engine_errors_total{error="429"}'):
            raise Failed("no engine error counted")
        before = len(record_rows(record))
        if not monitor.alive():
            raise Failed(f"the monitor ended with status {monitor.process.returncode}")
        back_at = time.monotonic()
        engine = start_engine(bus, rate=1)
        took = wait_for("a sample of the new engine", lambda: sampled_again(record, before))
        print(f"  sampling again {time.monotonic() - back_at:.2f} s after the engine owned its "
              f"name ({took:.2f} s of waiting)")
        check_one_run_stepping_back(record, before)
        wait_for("tavrel_engine_up 1 again", lambda: figure(port, "tavrel_engine_up") == 1)
        if len(monitor.said(FAILURE_LINE)) != 1:
            raise Failed(f"expected one failure line, got {monitor.said(FAILURE_LINE)}")
        took, status = monitor.end()
        if status != 0:
            raise Failed(f"ended with status {status}")
    finally:
        monitor.stop()
        engine.kill()
        engine.wait()


def engine_activated(bus, monitor, record):
    port = free_port()
    monitor = Monitor(bus, "--keep-running", "--record", record, "--metrics", str(port))
    try:
        wait_for("samples past world time 40", lambda: old_world_past_40(record))
        pid = bus.engine_pid()
        if not pid:
            raise Failed("no process owns ZEB2.OLE")
        before = len(record_rows(record))
        killed_at = time.monotonic()
        kill(pid)
        wait_for("a sample of the activated engine", lambda: sampled_again(record, before))
        print(f"  restarted world sampled {time.monotonic() - killed_at:.2f} s after the kill")
        check_one_run_stepping_back(record, before)
        if bus.engine_pid() == pid:
            raise Failed("the same engine still owns the name")
        restarts = figure(port, "tavrel_engine_restarts_total")
        if restarts != 1:
            raise Failed(f"tavrel_engine_restarts_total is {restarts}, expected 1")
        monitor.end()
    finally:
        monitor.stop()


def bus_restarted(bus, monitor, record):
    engine = start_engine(bus)
    monitor = Monitor(bus, "--keep-running", "--record", record)
    try:
        wait_for("samples past world time 40", lambda: old_world_past_40(record))
        bus.stop()
        engine.wait(LIMIT)  # the simulator leaves with its bus
        wait_for("the failure line", lambda: monitor.said(FAILURE_LINE))
        before = len(record_rows(record))
        os.unlink(bus.socket)
        bus.start()
        back_at = time.monotonic()
        engine = start_engine(bus, rate=1)
        wait_for("a sample over the new bus", lambda: sampled_again(record, before))
        print(f"  sampling again {time.monotonic() - back_at:.2f} s after the new bus came")
        check_one_run_stepping_back(record, before)
        monitor.end()
    finally:
        monitor.stop()
        engine.kill()
        engine.wait()


def ssh_children(pid):
    """The ssh processes that the process `pid` started."""
    found = subprocess.run(["pgrep", "-P", str(pid), "-x", "ssh"], capture_output=True,
                           text=True).stdout
    return {int(child) for child in found.split()}


def ssh_killed(bus, record):
    try:
        engine = loopback_ssh.LoopbackSshEngine(simulator_path)
    except loopback_ssh.Unavailable as why:
        raise Skipped(str(why))
    env = engine.environment(QT_QPA_PLATFORM="offscreen")
    monitor = Monitor(bus, "--keep-running", "--record", record, command=[
        monitor_path, "--start", "--host", engine.host], env=env)
    try:
        for kill_number in range(3):
            before = len(record_rows(record))
            wait_for(f"three samples before kill {kill_number + 1}",
                     lambda: len(record_rows(record)) >= before + 3)
            links = ssh_children(monitor.process.pid)
            if len(links) != 1:
                raise Failed(f"expected one ssh of the monitor, found {links}")
            for pid in links:
                kill(pid)
            after = len(record_rows(record))
            wait_for(f"samples after kill {kill_number + 1}",
                     lambda: len(record_rows(record)) >= after + 3)
            if ssh_children(monitor.process.pid) & links:
                raise Failed("the killed ssh is still the link")
        print(f"  {len(record_rows(record))} samples over three ssh links; "
              f"{len(monitor.said(FAILURE_LINE))} failure lines")
        monitor.end()
    finally:
        monitor.stop()
        engine.close()


def pipe_full_term(bus, reader_back):
    """The record into a pipe of 4096 bytes that nobody reads until SIGTERM."""
    engine = start_engine(bus)
    read_end, write_end = os.pipe()
    fcntl.fcntl(read_end, fcntl.F_SETPIPE_SZ, 4096)
    port = free_port()
    monitor = Monitor(bus, "--record", "-", "--metrics", str(port), stdout=write_end)
    os.close(write_end)

    def samples():
        try:
            with urllib.request.urlopen(f"http://127.0.0.1:{port}/metrics", timeout=2) as got:
                text = got.read().decode()
        except OSError:
            return 0
        found = re.search(r"^tavrel_samples_total (\d+)", text, re.M)
        return int(found.group(1)) if found else 0

    try:
        # Some 16 rows fill the pipe; 40 samples leave two dozen waiting in the backlog.
        wait_for("40 samples", lambda: samples() >= 40)
        taken = samples()
        received = bytearray()

        def read_all():
            while chunk := os.read(read_end, 65536):
                received.extend(chunk)

        if reader_back:
            reading = threading.Thread(target=read_all)
            reading.start()  # it takes what is there, then the rest as it comes
            took, status = monitor.end()
            reading.join(LIMIT)
        else:
            took, status = monitor.end()
            read_all()
        print(f"  SIGTERM to the end: {took * 1000:.0f} ms")
        if status != 0:
            raise Failed(f"ended with status {status}")
        lines = received.decode().split("\r\n")
        whole = [line for line in lines[1:] if line.count(",") == COLUMNS - 1]
        counted = [line for line in monitor.lines if "not delivered" in line]
        lost = 0
        if counted:
            found = re.search(r"(\d+) rows? w", counted[0])
            lost = int(found.group(1)) if found else -1
        print(f"  {len(whole)} rows delivered, {lost} said not delivered, "
              f"{taken} samples before SIGTERM")
        if reader_back:
            if counted:
                raise Failed(f"rows reported lost although the reader read: {counted}")
            if not received.endswith(b"\r\n"):
                raise Failed("the last row was cut off")
        else:
            if len(counted) != 1 or lost <= 0:
                raise Failed(f"expected one line counting the rows not delivered: "
                             f"{monitor.lines}")
        if len(whole) + lost < taken:
            raise Failed(f"{len(whole)} rows delivered and {lost} counted lost, but {taken} "
                         f"samples were taken")
    finally:
        monitor.stop()
        os.close(read_end)
        engine.kill()
        engine.wait()


def start_refused(bus, record):
    with socket.socket() as taken:
        taken.bind(("127.0.0.1", 0))
        taken.listen()
        port = taken.getsockname()[1]
        monitor = Monitor(bus, "--keep-running", "--record", record, "--metrics", str(port))
        try:
            status = monitor.process.wait(LIMIT)
        except subprocess.TimeoutExpired:
            raise Failed(f"the monitor still runs {LIMIT} s after its port was refused")
        monitor.reader.join(LIMIT)
    if status != 1 or not monitor.said(str(port)):
        raise Failed(f"status {status}, stderr {monitor.lines}")
    if os.path.exists(record):
        raise Failed("the record file was made although the monitor did not start")


ROWS = {
    "engine_killed": (False, lambda bus, record: engine_killed(bus, None, record)),
    "engine_activated": (True, lambda bus, record: engine_activated(bus, None, record)),
    "bus_restarted": (False, lambda bus, record: bus_restarted(bus, None, record)),
    "ssh_killed": (False, ssh_killed),
    "slow_reader_term": (False, lambda bus, record: pipe_full_term(bus, False)),
    "reader_back_term": (False, lambda bus, record: pipe_full_term(bus, True)),
    "start_refused": (False, start_refused),
}

activatable, run = ROWS[row_name]
bus = Bus(activatable)
try:
    run(bus, os.path.join(work, "samples.csv"))
    print(f"PASS: {row_name}")
    status = 0
except Skipped as why:
    print(f"SKIP: {row_name}: {why}")
    status = 77
except Failed as failure:
    print(f"FAIL: {row_name}: {failure}")
    for monitor in monitors:
        print("  the monitor said:" + "".join("\n    " + line for line in monitor.lines))
    status = 1
finally:
    bus.stop()
    shutil.rmtree(work, ignore_errors=True)
sys.exit(status)
