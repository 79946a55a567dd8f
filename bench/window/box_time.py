#!/usr/bin/python3
"""How soon a box that names an engine's error appears, however long the error's text is. On
Xvfb with openbox and a private bus, the engine link's contract server answers every
RequestCommand with a D-Bus error of N characters; the monitor shows "Could not execute
macro.", then the box that names the error with its text. The figure is the time from OK on
the first box to the second box on the screen, for texts of 100 B, 1 MB and 10 MB.
Run: bench/window/box_time.py [BUILD_DIR]   (default build/normal; outside a session of its
own it runs itself through scripts/session.sh --x11 --bus)"""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from engine_bus import engine_owned  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
SESSION = os.path.join(HERE, "..", "..", "scripts", "session.sh")
START = ("148", "476")  # the Start button's centre, in the monitor's logical pixels

build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/normal")
if not os.environ.get("TAVREL_BOX_TIME_SESSION"):
    os.environ["TAVREL_BOX_TIME_SESSION"] = "1"
    os.execv(SESSION, [SESSION, "--x11", "--bus", sys.executable, os.path.abspath(__file__),
                       build])

monitor_path = os.path.join(build, "window/tavrel-monitor")
server_path = os.path.join(build, "tests/engine/contract_server")


def windows(name):
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name],
                         capture_output=True, text=True).stdout
    return set(out.split())


def wait_for(condition, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        found = condition()
        if found:
            return found
        time.sleep(0.002)
    return None



def box_time(size):
    server = subprocess.Popen([server_path, f"--error-size={size}"])
    wait_for(engine_owned, 10)
    monitor = subprocess.Popen([monitor_path], stderr=subprocess.DEVNULL)
    try:
        main = wait_for(lambda: windows("^Tavrel Monitor$"), 10).pop()
        time.sleep(0.5)
        subprocess.run(["xdotool", "mousemove", "--window", main, *START, "click", "1"],
                       check=True)
        first = wait_for(lambda: windows("^TavrelMonitor$"), 10)
        if not first:
            return None
        time.sleep(0.3)
        subprocess.run(["xdotool", "windowactivate", "--sync", next(iter(first)), "key",
                        "Return"], check=True)
        clicked = time.monotonic()
        second = wait_for(lambda: windows("^TavrelMonitor$") - first, 300)
        return time.monotonic() - clicked if second else None
    finally:
        monitor.kill()
        monitor.wait()
        server.kill()
        server.wait()
        wait_for(lambda: not engine_owned(), 10)


for size, label in ((100, "100 B"), (1_000_000, "1 MB"), (10_000_000, "10 MB")):
    seconds = box_time(size)
    shown = f"{seconds * 1000:.0f} ms" if seconds is not None else "no box within 300 s"
    print(f"error text of {label}: the box that names it appears {shown} after OK on the first")
