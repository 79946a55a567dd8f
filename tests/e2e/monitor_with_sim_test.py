#!/usr/bin/python3
"""End to end: Tavrel Monitor against velmora-sim, inside scripts/session.sh --x11 --bus with
the build tree's service folder. The monitor's first engine query activates the simulator;
after Start the world runs fast, and within SECONDS (60) a screenshot must show the three
series colours inside the graph area and text in the grid's reading rows. The simulator must
hold no handles of the monitor's afterwards, and the monitor must still run.

Usage: monitor_with_sim_test.py MONITOR [SECONDS]"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

monitor_path = sys.argv[1]
seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 60.0

# Layout in logical pixels (15 twips each): the grid at (8, 8) 185 x 215 with rows of 16;
# Picture1 at (8, 232) 185 x 113; the Start button's centre at (148, 476).
GRID = (8, 8, 185, 215)
ROW_HEIGHT = 16
PICTURE = (8, 232, 185, 113)
START = (148, 476)
SERIES = {"green": (0, 255, 0), "red": (255, 0, 0), "yellow": (255, 255, 0)}

work = tempfile.mkdtemp(prefix="tavrel-e2e-")
children = []


def stop_all():
    for child in reversed(children):
        if child.poll() is None:
            child.terminate()
            try:
                child.wait(5)
            except subprocess.TimeoutExpired:
                child.kill()
    shutil.rmtree(work, ignore_errors=True)


def fail(message):
    print("FAIL: " + message)
    stop_all()
    sys.exit(1)


def xdotool(*arguments):
    return subprocess.run(["xdotool", *arguments], capture_output=True, text=True, check=True).stdout


def pixels(shot, box):
    """The pixels of a region of the screenshot, as (x, y, (r, g, b)) in region coordinates."""
    x, y, width, height = box
    text = subprocess.run(["convert", shot, "-crop", f"{width}x{height}+{x}+{y}", "+repage",
                           "-depth", "8", "txt:-"], capture_output=True, text=True, check=True).stdout
    found = []
    for line in text.splitlines():
        match = re.match(r"(\d+),(\d+): \((\d+),(\d+),(\d+)", line)
        if match:
            px, py, r, g, b = map(int, match.groups())
            found.append((px, py, (r, g, b)))
    return found


def live_handles():
    out = subprocess.run(["gdbus", "call", "--session", "--dest", "ZEB2.OLE", "--object-path",
                          "/ZEB2/OLE", "--method", "ZEB2.OLE.Debug.LiveHandles"],
                         capture_output=True, text=True)
    match = re.search(r"\((?:uint32 |int32 )?(\d+),?\)", out.stdout)
    return int(match.group(1)) if match else None


monitor = subprocess.Popen([monitor_path], stderr=subprocess.PIPE, text=True)
children.append(monitor)
try:
    window = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name",
                             "^Tavrel Monitor$"], capture_output=True, text=True, check=True,
                            timeout=60).stdout.split()[0]
except subprocess.TimeoutExpired:
    fail("the monitor's window was not shown within 60 s")


def managed(window):
    """Whether the window manager has taken the window on (it is in _NET_CLIENT_LIST): a click
    on a window it has not yet taken on may go nowhere."""
    listed = subprocess.run(["xprop", "-root", "_NET_CLIENT_LIST"], capture_output=True,
                            text=True).stdout
    return int(window) in {int(w, 16) for w in re.findall(r"0x[0-9a-f]+", listed)}


def missing(shot):
    """What the screenshot does not show yet: a series' line in the graph area, or readings in
    the first row of the grid (text is dark on the white cells; empty before the first
    sample)."""
    colours = {colour for _, _, colour in pixels(shot, PICTURE)}
    absent = [f"no {name} line in the graph area" for name, rgb in SERIES.items()
              if rgb not in colours]
    first_reading_row = (GRID[0] + 2, GRID[1] + ROW_HEIGHT + 2, GRID[2] - 10, ROW_HEIGHT - 2)
    if len([p for p in pixels(shot, first_reading_row) if max(p[2]) < 100]) < 20:
        absent.append("no readings in the first row of the grid")
    return absent


deadline = time.monotonic() + 10
while not managed(window):
    if time.monotonic() > deadline:
        fail("the window manager did not take on the monitor's window within 10 s")
    time.sleep(0.05)
xdotool("mousemove", "--window", window, str(START[0]), str(START[1]), "click", "1")

shot = os.path.join(work, "shot.png")
deadline = time.monotonic() + seconds
while True:
    if monitor.poll() is not None:
        fail("the monitor ended early: " + monitor.stderr.read())
    subprocess.run(["import", "-window", window, shot], check=True)
    absent = missing(shot)
    if not absent:
        break
    if time.monotonic() > deadline:
        fail(f"after {seconds:g} s: " + "; ".join(absent))
    time.sleep(0.2)
keep = os.environ.get("TAVREL_E2E_SCREENSHOT")
if keep:
    shutil.copy(shot, keep)

# Stop monitoring; once the query under way has ended, the simulator holds no handles.
xdotool("mousemove", "--window", window, str(START[0]), str(START[1]), "click", "1")
deadline = time.monotonic() + 10
handles = live_handles()
while handles != 0 and time.monotonic() < deadline:
    time.sleep(0.05)
    handles = live_handles()
if handles is None:
    fail("could not ask the simulator for its live handles")
if handles != 0:
    fail(f"the simulator holds {handles} live handles 10 s after the monitor stopped")
if monitor.poll() is not None:
    fail("the monitor ended: " + monitor.stderr.read())

stop_all()
print("PASS: lines of all three series drawn, readings shown, no handles left")
