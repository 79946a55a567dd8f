#!/usr/bin/python3
"""What scrapes cost a headless monitor: two monitors side by side beside one world of their
own (see headless_world.py), one with --metrics, one without; first SECONDS with no scrape,
then SECONDS with one scrape every 1/RATE s on a kept connection. Prints, from this one run,
each phase's CPU of both (every thread, to the nanosecond), their ratio, and the CPU per
scrape of the exporter's own thread, against the goal: at most 1.1 x the other's.
Run: bench/metrics/scrape_cpu_bench.py [MONITOR] [VELMORA_SIM] [SECONDS] [RATE]
(default build/normal's programs, 20 s, 10 scrapes a second)"""
import http.client
import os
import sys
import time

from headless_world import HeadlessWorld, free_port

monitor = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/normal/window/tavrel-monitor")
sim = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else "build/normal/simulator/velmora-sim")
SECONDS = float(sys.argv[3]) if len(sys.argv) > 3 else 20.0
RATE = float(sys.argv[4]) if len(sys.argv) > 4 else 10.0
GOAL = 1.1


def threads(pid):
    """CPU nanoseconds of each thread, by name and id."""
    times = {}
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/comm") as comm:
                name = comm.read().strip()
            with open(f"/proc/{pid}/task/{task}/schedstat") as stat:
                times[f"{name}/{task}"] = int(stat.read().split()[0])
        except FileNotFoundError:
            pass
    return times


port = free_port()
with HeadlessWorld(monitor, sim, ["--metrics", f"127.0.0.1:{port}"]) as world:
    plain = world.start_monitor([])
    print(f"monitor {monitor}, {SECONDS:.0f} s per phase")
    for phase, rate in (("no scrapes", 0), (f"{RATE:g} scrapes/s", RATE)):
        before = (threads(world.monitor.pid), threads(plain.pid))
        connection, scrapes = None, 0
        next_at = time.monotonic()
        end = next_at + SECONDS
        while time.monotonic() < end:
            if rate:
                if connection is None:
                    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
                connection.request("GET", "/metrics")
                answer = connection.getresponse()
                answer.read()
                scrapes += 1
                if answer.getheader("Connection", "").lower() == "close":
                    connection.close()
                    connection = None
                next_at += 1 / rate
            else:
                next_at = end
            time.sleep(max(0.0, min(next_at, end) - time.monotonic()))
        after = (threads(world.monitor.pid), threads(plain.pid))
        used = [sum(a.values()) - sum(b.get(k, 0) for k in a) for a, b in zip(after, before)]
        exporter = [after[0][k] - before[0].get(k, 0) for k in after[0] if "MHD" in k]
        ratio = used[0] / used[1]
        line = (f"{phase:16} with --metrics {used[0] / 1e6:7.1f} ms, without {used[1] / 1e6:7.1f}"
                f" ms: ratio {ratio:.3f} (goal {GOAL}: {'met' if ratio <= GOAL else 'not met'})")
        if scrapes and exporter:
            line += f"; the exporter's thread {sum(exporter) / scrapes / 1e3:.0f} us a scrape"
        print(line, flush=True)
