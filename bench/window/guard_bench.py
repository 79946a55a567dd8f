#!/usr/bin/python3
"""Two figures of the window's guard around a waiting engine call, headless (Qt's offscreen
platform) against velmora-sim on a private bus:
  reads per second  the monitor with --start against an engine that answers every call after
                    30 ms (--delay=30), then 60 ms; a read of the world time is four calls, so a
                    tick lasts longer than the 100 ms period. Once with the world's clock
                    stopped (--rate=0: after the first tick, ticks only read), once at the
                    default rate (a sample, four calls more, every world second). Counted from
                    the bus (the time script's LoadCommand), over 10 s after a 2 s start.
  SIGTERM latency   the monitor with --start --record against an engine that is stopped
                    (SIGSTOP) inside a RequestCommand; 0.5 s later the monitor gets SIGTERM (then,
                    in other runs, SIGINT). The time from the signal to the end of the process,
                    its status, and whether the record holds only whole rows.
Run: bench/window/guard_bench.py [BUILD_DIR]   (default build/normal; outside a session of its
own it runs itself through scripts/session.sh --bus)"""
import os
import re
import select
import signal
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from engine_bus import engine_owned  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
SESSION = os.path.join(HERE, "..", "..", "scripts", "session.sh")
TIME_SCRIPT = 'string "rtar 2 1 66,dde: putv ov00"'
RECORD_FIELDS = 34
SIGNAL_RUNS = 5


def in_own_session():
    """True inside scripts/session.sh --bus: its bus socket lies in a tavrel-session- folder."""
    address = os.environ.get("DBUS_SESSION_BUS_ADDRESS", "")
    folder = os.path.dirname(address[len("unix:path="):])
    return address.startswith("unix:path=") and os.path.basename(folder).startswith(
        "tavrel-session-")


build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/normal")
if not in_own_session():
    os.execv(SESSION, [SESSION, "--bus", sys.executable, os.path.abspath(__file__), build])

monitor_path = os.path.join(build, "window/tavrel-monitor")
sim_path = os.path.join(build, "simulator/velmora-sim")
for path in (monitor_path, sim_path):
    if not os.access(path, os.X_OK):
        sys.exit(f"not built: {path}")
environment = {k: v for k, v in os.environ.items() if not k.startswith("VELMORA_SIM_")}
environment["QT_QPA_PLATFORM"] = "offscreen"


def start_sim(options):
    sim = subprocess.Popen([sim_path, *options], env=environment, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 20
    while not engine_owned():
        if time.monotonic() > deadline or sim.poll() is not None:
            stop(sim)
            sys.exit("velmora-sim did not take ZEB2.OLE within 20 s")
        time.sleep(0.05)
    return sim


def stop(process):
    if process is not None and process.poll() is None:
        process.send_signal(signal.SIGCONT)
        process.kill()
        process.wait()
    while process is not None and process.args[0] == sim_path and engine_owned():
        time.sleep(0.02)


def watch(member):
    """dbus-monitor for the engine's calls of `member`, with their arguments."""
    return subprocess.Popen(["dbus-monitor", "--session",
                             f"type='method_call',interface='ZEB2.OLE',member='{member}'"],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)


def read_line(stream, seconds):
    """The next line of `stream`, or None when none comes within `seconds`."""
    ready, _, _ = select.select([stream], [], [], seconds)
    return stream.readline() if ready else None


def reads_per_second(sim_options, warm_up=2.0, seconds=10.0):
    sim = start_sim(sim_options)
    calls = watch("LoadCommand")
    monitor = subprocess.Popen([monitor_path, "--start"], env=environment,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    stamps = []
    try:
        started = time.monotonic()
        header_time = None
        while time.monotonic() - started < warm_up + seconds and monitor.poll() is None:
            line = read_line(calls.stdout, 1.0)
            if line is None:
                continue
            match = re.match(r"method call time=([\d.]+)", line)
            if match:
                header_time = float(match.group(1))
            elif TIME_SCRIPT in line and header_time is not None:
                if time.monotonic() - started >= warm_up:
                    stamps.append(header_time)
        if monitor.poll() is not None:
            return f"the monitor ended early (status {monitor.returncode})"
    finally:
        stop(monitor)
        stop(calls)
        stop(sim)
    if len(stamps) < 2:
        return f"{len(stamps)} reads seen on the bus in {seconds:.0f} s"
    rate = (len(stamps) - 1) / (stamps[-1] - stamps[0])
    return f"{rate:.2f} reads per second ({len(stamps)} reads)"


def record_whole(path):
    with open(path, "rb") as record:
        text = record.read().decode("utf-8", "replace")
    if not text.endswith("\r\n"):
        return False
    return all(line.count(",") == RECORD_FIELDS - 1 for line in text.split("\r\n")[:-1])


def signal_during_hung_call(which):
    """(seconds from the signal to the end, status, record whole)"""
    sim = start_sim(["--delay=300"])
    calls = watch("RequestCommand")
    folder = tempfile.mkdtemp(prefix="tavrel-guard-")
    record = os.path.join(folder, "samples.csv")
    monitor = subprocess.Popen([monitor_path, "--start", "--record", record], env=environment,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        ended = os.pidfd_open(monitor.pid)
        # Past the first sample, so that the record has rows: the third request is a time read.
        for _ in range(3):
            while True:
                line = read_line(calls.stdout, 10.0)
                if line is None:
                    sys.exit("no RequestCommand reached the engine within 10 s")
                if "member=RequestCommand" in line:
                    break
        sim.send_signal(signal.SIGSTOP)  # inside its 300 ms wait: the call hangs
        time.sleep(0.5)
        if monitor.poll() is not None:
            sys.exit(f"the monitor ended before the signal (status {monitor.returncode})")
        sent = time.monotonic()
        monitor.send_signal(which)
        select.select([ended], [], [], 30.0)
        took = time.monotonic() - sent
        os.close(ended)
        status = monitor.wait(5)
        return took, status, record_whole(record)
    finally:
        stop(monitor)
        stop(calls)
        stop(sim)
        for name in os.listdir(folder):
            os.remove(os.path.join(folder, name))
        os.rmdir(folder)


for delay in (30, 60):
    for rate, world in (("0", "clock stopped"), ("1", "clock at 1 s/s")):
        figure = reads_per_second([f"--delay={delay}", f"--rate={rate}"])
        print(f"engine answering after {delay} ms, {world}: {figure}")

for which in (signal.SIGTERM, signal.SIGINT):
    runs = [signal_during_hung_call(which) for _ in range(SIGNAL_RUNS)]
    times = [took * 1000 for took, _, _ in runs]
    statuses = sorted({status for _, status, _ in runs})
    whole = sum(1 for _, _, ok in runs if ok)
    print(f"{which.name} during a hung call: ended after {statistics.median(times):.0f} ms "
          f"median, {max(times):.0f} ms longest ({SIGNAL_RUNS} runs); status {statuses}; "
          f"record whole in {whole} of {SIGNAL_RUNS}")
