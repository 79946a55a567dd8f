#!/usr/bin/python3
"""What recording costs: the CPU of a monitor that records every sample (--record) against one
that only monitors, both headless (offscreen, --start), side by side against one velmora-sim
whose world moves on between any two ticks, so that every tick samples. Three rounds, the two
monitors started together in each; the figure is the ratio of their CPU times.
Run: scripts/session.sh --bus bench/window/record_bench.py build/normal [SECONDS]"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from engine_bus import engine_owned  # noqa: E402

build = os.path.abspath(sys.argv[1])
seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 20.0
monitor = os.path.join(build, "window/tavrel-monitor")
sim = os.path.join(build, "simulator/velmora-sim")
hz = os.sysconf("SC_CLK_TCK")


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime + stime



engine = subprocess.Popen([sim, "--rate=20"], stdout=subprocess.DEVNULL)
while not engine_owned():
    time.sleep(0.05)
env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
work = tempfile.mkdtemp(prefix="tavrel-record-bench-")
ratios = []
rows = 0
try:
    for round in range(3):
        record = os.path.join(work, f"round{round}.csv")
        plain = [monitor, "--start"]
        recording = [monitor, "--start", "--record", record]
        order = [plain, recording] if round % 2 == 0 else [recording, plain]
        processes = [subprocess.Popen(c, env=env, stdout=subprocess.DEVNULL) for c in order]
        time.sleep(2.0)  # past start-up
        before = [cpu_ticks(p.pid) for p in processes]
        time.sleep(seconds)
        used = [cpu_ticks(p.pid) - b for p, b in zip(processes, before)]
        for process in processes:
            process.terminate()
            process.wait()
        cpu = dict(zip(("plain" if c is plain else "recording" for c in order), used))
        ratios.append(cpu["recording"] / cpu["plain"])
        with open(record) as f:
            rows = sum(1 for _ in f) - 1
        print(f"round {round + 1}: monitoring {cpu['plain'] / hz:.2f} s, recording "
              f"{cpu['recording'] / hz:.2f} s of CPU over {seconds:.0f} s, ratio "
              f"{ratios[-1]:.3f}; {rows} rows recorded")
finally:
    engine.terminate()
    engine.wait()
print(f"recording / monitoring CPU: median ratio {statistics.median(ratios):.3f} (goal 1.05)")
