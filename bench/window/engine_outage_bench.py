#!/usr/bin/python3
"""What a headless monitor does when its engine goes, and how fast it ends with a slow reader,
each on a private bus of its own (offscreen, --start, a world at rate 20):

  outage     the engine killed, gone for GONE seconds (long enough for the longest wait
             between tries), then started again by hand: does the monitor stay, and how long
             after the engine owns its name is the new world sampled?
  activated  the engine killed and started again by D-Bus activation: how long after the kill
             is a row of the restarted world (a lower world time) in the record?
  sigterm    --record into a full pipe of 4096 bytes and SIGTERM: how long until the monitor
             has gone, and how many rows went, with the reader back at once and with none;
             with and without --metrics.

Give the monitor and the simulator of one build; options the monitor does not know are left
out (an older build without --keep-running runs without it).
Run: bench/window/engine_outage_bench.py MONITOR SIMULATOR SERVICES [GONE]"""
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

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "tests", "support"))
import private_bus  # noqa: E402

monitor_path, sim_path, services = (os.path.abspath(p) for p in sys.argv[1:4])
gone = float(sys.argv[4]) if len(sys.argv) > 4 else 10.0
work = tempfile.mkdtemp(prefix="tavrel-outage-bench-")
keep = ["--keep-running"] if b"--keep-running" in subprocess.run(
    [monitor_path, "--help"], capture_output=True).stdout else []


def until(condition, seconds):
    end = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > end:
            return False
        time.sleep(0.01)
    return True


def bus(activatable):
    listen = "unix:path=" + tempfile.mktemp(prefix="bus-", dir=work)
    env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=listen, VELMORA_SIM_RATE="20")
    daemon, address = private_bus.start(work, listen, services=services if activatable else None,
                                        env=env)
    return daemon, listen, address


def world_times(record):
    try:
        with open(record, encoding="utf-8", newline="") as rows:
            return [int(row.split(",")[2]) for row in rows.read().split("\r\n")[1:]
                    if row.count(",") == 35]
    except FileNotFoundError:
        return []


def monitor(listen, *options, stdout=subprocess.DEVNULL):
    return subprocess.Popen([monitor_path, "--start", "--bus", listen, *keep, *options],
                            stdout=stdout, stderr=subprocess.PIPE,
                            env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))


def engine(listen, address):
    sim = subprocess.Popen([sim_path, "--bus", listen, "--rate", "20"], stderr=subprocess.DEVNULL)
    private_bus.wait_for_engine(address, sim)
    return sim


def stepped_back(record, before):
    times = world_times(record)
    return len(times) > before and any(t < times[before - 1] for t in times[before:])


def outage():
    daemon, listen, address = bus(False)
    record = os.path.join(work, "outage.csv")
    sim = engine(listen, address)
    mon = monitor(listen, "--record", record)
    until(lambda: len(world_times(record)) >= 3, 10)
    sim.kill()
    sim.wait()
    killed = time.monotonic()
    ended = until(lambda: mon.poll() is not None, gone)
    if ended:
        print(f"outage: the monitor ended {time.monotonic() - killed:.2f} s after the kill, "
              f"status {mon.returncode}")
    else:
        before = len(world_times(record))
        sim = engine(listen, address)
        back = time.monotonic()
        if until(lambda: len(world_times(record)) > before, 15):
            print(f"outage: the monitor stayed {gone:.0f} s; sampling again "
                  f"{time.monotonic() - back:.2f} s after the engine owned its name")
        else:
            print("outage: no sample within 15 s of the engine's return")
        mon.terminate()
        mon.wait()
        sim.kill()
        sim.wait()
    lines = mon.stderr.read().decode().splitlines()
    print(f"  stderr: {len(lines)} lines" + "".join(f"\n    {line[:150]}" for line in lines[-3:]))
    daemon.kill()
    daemon.wait()


def activated():
    daemon, listen, address = bus(True)
    record = os.path.join(work, "activated.csv")
    mon = monitor(listen, "--record", record)
    if not until(lambda: any(t > 60 for t in world_times(record)), 15):
        mon.kill()
        print(f"activated: no samples past world time 60 within 15 s: {world_times(record)[-3:]}"
              f", {mon.stderr.read().decode()[-300:]}")
        daemon.kill()
        daemon.wait()
        return
    before = len(world_times(record))
    last = world_times(record)[-1]
    pid = int(re.search(r"uint32 (\d+)", subprocess.run(
        ["gdbus", "call", "--address", address, "--dest", "org.freedesktop.DBus",
         "--object-path", "/org/freedesktop/DBus", "--method",
         "org.freedesktop.DBus.GetConnectionUnixProcessID", "ZEB2.OLE"],
        capture_output=True, text=True).stdout).group(1))
    os.kill(pid, signal.SIGKILL)
    killed = time.monotonic()
    first = None  # when the first row after the kill came, and its world time
    while time.monotonic() - killed < 15 and mon.poll() is None:
        times = world_times(record)
        if first is None and len(times) > before:
            first = (time.monotonic() - killed, times[before])
        if first and first[1] < last:
            break
        time.sleep(0.01)
    if mon.poll() is not None:
        print(f"activated: the monitor ended, status {mon.returncode}")
    elif first is None:
        print(f"activated: no row within 15 s of the kill (world time {last} before)")
    else:
        print(f"activated: world time {last} before the kill; the first row after it came "
              f"{first[0]:.2f} s after the kill, at world time {first[1]}"
              + (" (the restarted world)" if first[1] < last else
                 " (the old world time passed: the restart is not seen)"))
    mon.terminate()
    mon.wait()
    daemon.kill()
    daemon.wait()


def sigterm(reader_back, metrics):
    daemon, listen, address = bus(False)
    sim = engine(listen, address)
    read_end, write_end = os.pipe()
    fcntl.fcntl(read_end, fcntl.F_SETPIPE_SZ, 4096)
    options = ["--record", "-"]
    if metrics:
        with socket.socket() as probe:
            probe.bind(("127.0.0.1", 0))
            options += ["--metrics", str(probe.getsockname()[1])]
    mon = monitor(listen, *options, stdout=write_end)
    os.close(write_end)
    time.sleep(4)  # some 40 samples: the pipe holds some 16 rows, the rest wait
    received = bytearray()

    def read_all():
        while chunk := os.read(read_end, 65536):
            received.extend(chunk)

    reader = threading.Thread(target=read_all)
    if reader_back:
        reader.start()
    began = time.monotonic()
    mon.send_signal(signal.SIGTERM)
    mon.wait()
    took = time.monotonic() - began
    if not reader_back:
        read_all()
    else:
        reader.join()
    rows = received.count(b"\r\n") - 1
    said = [line for line in mon.stderr.read().decode().splitlines() if "deliver" in line]
    print(f"sigterm: reader {'back at once' if reader_back else 'away'}, "
          f"{'with' if metrics else 'without'} --metrics: {took * 1000:.0f} ms, {rows} rows "
          f"delivered; {said[0] if said else 'nothing said'}")
    os.close(read_end)
    sim.kill()
    sim.wait()
    daemon.kill()
    daemon.wait()


try:
    print(f"{monitor_path} {' '.join(keep)}")
    outage()
    activated()
    for metrics in (False, True):
        for reader_back in (True, False):
            sigterm(reader_back, metrics)
finally:
    shutil.rmtree(work, ignore_errors=True)
