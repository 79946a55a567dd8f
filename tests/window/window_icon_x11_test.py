#!/usr/bin/python3
"""The shown window's own icon and class, inside scripts/session.sh --x11: the monitor's
_NET_WM_ICON holds a 32 x 32 picture whose pixels are those of the icon drawn from the
application's SVG at build time (not missing, and not the window manager's picture), and its
WM_CLASS is the StartupWMClass of the .desktop file.

Usage: window_icon_x11_test.py MONITOR ICON_PNG DESKTOP_FILE"""
import subprocess
import sys

from Xlib import display

monitor_path, icon_path, desktop_path = sys.argv[1:4]
failures = []


def expected_pixels(path):
    """The PNG's 32 x 32 pixels as (r, g, b, a) tuples, row by row."""
    raw = subprocess.run(["convert", path, "-depth", "8", "rgba:-"], capture_output=True,
                         check=True).stdout
    return [tuple(raw[i:i + 4]) for i in range(0, len(raw), 4)]


def icons(words):
    """The pictures of a _NET_WM_ICON value: {(width, height): [(r, g, b, a), ...]}."""
    found = {}
    i = 0
    while i + 2 <= len(words):
        width, height = words[i], words[i + 1]
        argb = words[i + 2:i + 2 + width * height]
        found[(width, height)] = [((p >> 16) & 255, (p >> 8) & 255, p & 255, (p >> 24) & 255)
                                  for p in argb]
        i += 2 + width * height
    return found


monitor = subprocess.Popen([monitor_path])
try:
    try:
        window_id = int(subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name",
                                        "^Tavrel Monitor$"], capture_output=True, text=True,
                                       check=True, timeout=60).stdout.split()[0])
    except subprocess.TimeoutExpired:
        sys.exit("FAIL: the monitor's window was not shown within 60 s")
    connection = display.Display()
    window = connection.create_resource_object("window", window_id)
    prop = window.get_full_property(connection.intern_atom("_NET_WM_ICON"), 0)
    pictures = icons(list(prop.value)) if prop else {}
    if (32, 32) not in pictures:
        failures.append(f"_NET_WM_ICON holds no 32 x 32 picture (sizes: {sorted(pictures)})")
    else:
        want = expected_pixels(icon_path)
        got = pictures[(32, 32)]
        # Qt stores the picture premultiplied and unpremultiplies it for X: a channel of a
        # translucent pixel may then be off by a little.
        wrong = [i for i, (g, w) in enumerate(zip(got, want))
                 if abs(g[3] - w[3]) > 1 or (w[3] > 0 and max(abs(a - b) * w[3] // 255
                                                              for a, b in zip(g[:3], w[:3])) > 2)]
        if len(got) != len(want) or wrong:
            failures.append(f"{len(wrong)} of the icon's {len(want)} pixels differ from "
                            f"{icon_path}, the first at ({wrong[0] % 32}, {wrong[0] // 32})"
                            if wrong else "the icon's size differs")
    wm_class = window.get_wm_class()
    with open(desktop_path) as desktop:
        startup = [line.split("=", 1)[1].strip() for line in desktop
                   if line.startswith("StartupWMClass=")]
    if not startup or wm_class is None or startup[0] not in wm_class:
        failures.append(f"StartupWMClass {startup} does not match WM_CLASS {wm_class}")
finally:
    monitor.terminate()
    monitor.wait(10)

for failure in failures:
    print("FAIL: " + failure)
sys.exit(1 if failures else 0)
