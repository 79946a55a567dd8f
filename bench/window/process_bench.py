#!/usr/bin/python3
"""Whole-process figures of Tavrel Monitor in one run, against two floors:
(a) a minimal Qt window (a QWidget with a 100 ms QTimer that does nothing), for resident
    memory and time to first paint;
(b) the same minimal window making, on every tick, the bare engine calls of the monitor's
    queries (QtDBus calls), against the same velmora-sim, for CPU over a minute of a world that
    samples at every tick, and for resident memory at the end of that minute.
Run inside a session of its own, with the world fast enough to move on between any two ticks:
  VELMORA_SIM_RATE=20 scripts/session.sh --x11 --bus --services build/normal/simulator/dbus-services \
    bench/window/process_bench.py build/normal [SECONDS]"""
import os
import statistics
import subprocess
import sys
import time

build = os.path.abspath(sys.argv[1])
cpu_seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 60.0
monitor = os.path.join(build, "window/tavrel-monitor")
probe = os.path.join(build, "bench/window/bench_first_paint_probe")
minimal = os.path.join(build, "bench/window/bench_minimal_window")
START = ("148", "476")  # the Start button's centre, in the monitor's logical pixels


def first_paint(command):
    started = time.monotonic()
    process = subprocess.Popen(command, stdout=subprocess.PIPE, text=True)
    line = process.stdout.readline().split()
    process.terminate()
    process.wait()
    return float(line[1]) - started


def window_of(name):
    return subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", name],
                          capture_output=True, text=True, check=True).stdout.split()[0]


def resident_kib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime + stime


def run(command, title, start=False):
    """Starts a program, waits for its window; returns the process after a short settle."""
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL)
    window = window_of(title)
    if start:
        time.sleep(0.5)
        subprocess.run(["xdotool", "mousemove", "--window", window, *START, "click", "1"], check=True)
    time.sleep(2.0)
    return process


def stop(process):
    process.terminate()
    process.wait()


# Time to first paint: one warm-up each, then the median of seven.
for command in ([probe], [minimal, "idle"]):
    first_paint(command)
paint_monitor = statistics.median(first_paint([probe]) for _ in range(7))
paint_minimal = statistics.median(first_paint([minimal, "idle"]) for _ in range(7))

# Resident memory once shown and idle.
process = run([monitor], "^Tavrel Monitor$")
rss_monitor = resident_kib(process.pid)
stop(process)
process = run([minimal, "idle"], "^Minimal window$")
rss_minimal = resident_kib(process.pid)
stop(process)

# CPU while every tick samples: the monitor after Start, the minimal window making the calls.
hz = os.sysconf("SC_CLK_TCK")
figures = {}
running = {}
for name, command, title, start in (("monitor", [monitor], "^Tavrel Monitor$", True),
                                    ("floor", [minimal, "engine"], "^Minimal window$", False)):
    process = run(command, title, start)
    before = cpu_ticks(process.pid)
    time.sleep(cpu_seconds)
    figures[name] = (cpu_ticks(process.pid) - before) / hz
    running[name] = resident_kib(process.pid)
    stop(process)


print(f"first paint:     monitor {paint_monitor * 1000:.1f} ms, minimal window "
      f"{paint_minimal * 1000:.1f} ms, ratio {paint_monitor / paint_minimal:.2f} (goal 1.3)")
print(f"resident memory: monitor {rss_monitor} KiB, minimal window {rss_minimal} KiB, ratio "
      f"{rss_monitor / rss_minimal:.2f} (goal 1.2); monitor after {cpu_seconds:.0f} s running "
      f"{running['monitor']} KiB")
print(f"resident memory after {cpu_seconds:.0f} s sampling: monitor {running['monitor']} KiB, "
      f"bare calls {running['floor']} KiB, ratio {running['monitor'] / running['floor']:.2f} "
      f"(goal 1.0)")
print(f"CPU over {cpu_seconds:.0f} s: monitor {figures['monitor']:.2f} s, bare calls "
      f"{figures['floor']:.2f} s, ratio {figures['monitor'] / figures['floor']:.2f} (goal 0.8)")
