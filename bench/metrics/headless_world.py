"""A headless monitor beside a world of its own, for the exporter's benchmarks: a private
bus, velmora-sim on it at a rate that moves the world on between any two ticks, and the
monitor started with --start, offscreen, and the options given. Stops all it started.

    with HeadlessWorld(monitor, sim, ["--metrics", "127.0.0.1:9464"]) as world:
        world.monitor.pid ..."""
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "support"))
import child_processes  # noqa: E402
import private_bus  # noqa: E402
from loopback_port import free_port  # noqa: E402,F401


def wait_until(what, condition, seconds):
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            sys.exit(f"{what} did not happen within {seconds} s")
        time.sleep(0.02)


class HeadlessWorld:
    def __init__(self, monitor, sim, options, rate=20):
        self.monitor_path, self.sim_path, self.options, self.rate = monitor, sim, options, rate
        self.children = []
        self.work = None
        self.monitor = None

    def __enter__(self):
        self.work = tempfile.mkdtemp(prefix="tavrel-metrics-bench-")
        daemon, self.address = private_bus.start(self.work, f"unix:path={self.work}/bus")
        self.children.append(daemon)
        sim = subprocess.Popen([self.sim_path, "--bus", self.address, f"--rate={self.rate}"],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.children.append(sim)
        if not private_bus.wait_for_engine(self.address, sim):
            sys.exit("velmora-sim did not take ZEB2.OLE within 10 s")
        self.record = os.path.join(self.work, "samples.csv")
        self.monitor = self.start_monitor(self.options)
        return self

    def start_monitor(self, options):
        """One more monitor on this world, recording into a file of its own; returns once it
        has recorded its first sample."""
        record = os.path.join(self.work, f"samples{len(self.children)}.csv")
        monitor = subprocess.Popen(
            [self.monitor_path, "--bus", self.address, "--start", "--record", record, *options],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
        self.children.append(monitor)
        wait_until("the monitor's first sample",
                   lambda: os.path.exists(record) and os.path.getsize(record) > 0 and
                   open(record).read().count("\n") >= 2, 20)
        return monitor

    def __exit__(self, *_):
        child_processes.stop(self.children, 10)
        shutil.rmtree(self.work, ignore_errors=True)
