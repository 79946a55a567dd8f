#!/usr/bin/python3
"""How long a headless monitor takes to end on SIGTERM, with --metrics and without, side by
side in one run: each starts beside a world of its own, samples, is scraped once (with
--metrics), and gets SIGTERM; the time until it has ended is taken from the signal.
Prints the median and longest of RUNS runs of each, against the goal of 100 ms.
Run: bench/metrics/stop_bench.py [MONITOR] [VELMORA_SIM] [RUNS] (default build/normal's, 10)"""
import os
import signal
import statistics
import sys
import time
import urllib.request

from headless_world import HeadlessWorld, free_port

monitor = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/normal/window/tavrel-monitor")
sim = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else "build/normal/simulator/velmora-sim")
RUNS = int(sys.argv[3]) if len(sys.argv) > 3 else 10
GOAL_MS = 100


def stop_time(world, options):
    process = world.start_monitor(options)
    if options:
        with urllib.request.urlopen(f"http://{options[1]}/metrics", timeout=5) as answer:
            answer.read()
    time.sleep(0.3)
    sent = time.monotonic()
    process.send_signal(signal.SIGTERM)
    process.wait(30)
    took = time.monotonic() - sent
    if process.returncode != 0:
        sys.exit(f"the monitor ended with {process.returncode} on SIGTERM")
    return took


times = {"with --metrics": [], "without": []}
with HeadlessWorld(monitor, sim, []) as world:
    for _ in range(RUNS):
        times["with --metrics"].append(stop_time(world, ["--metrics", f"127.0.0.1:{free_port()}"]))
        times["without"].append(stop_time(world, []))
print(f"monitor {monitor}, {RUNS} runs each")
for name, taken in times.items():
    longest = max(taken) * 1000
    print(f"{name:15} median {statistics.median(taken) * 1000:7.1f} ms, longest {longest:7.1f} ms"
          f" (goal {GOAL_MS} ms: {'met' if longest <= GOAL_MS else 'not met'})")
