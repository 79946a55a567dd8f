#!/usr/bin/python3
"""How long Tavrel Monitor's window takes to answer the window manager's _NET_WM_PING while
the engine is slow or stopped. On Xvfb with openbox and a private bus, velmora-sim is started
first (so the monitor finds ZEB2.OLE owned and uses it), then the monitor, and Start is
pressed; from then on a _NET_WM_PING goes to the window every 100 ms and each answer, which
the window sends back to the root window, is timed. A ping still unanswered at the end counts
with the time up to the end. Three runs, each with a fresh simulator and monitor:
  baseline        a normal engine, 5 s;
  slow engine     every call answered after 200 ms (--delay=200), 10 s;
  stopped engine  a normal engine, SIGSTOPped 2 s after Start and SIGCONTinued 3 s later, 8 s.
The simulator gets its default world (VELMORA_SIM_* are not passed on). Needs python3-xlib.
Run: bench/window/ping_latency.py [BUILD_DIR]   (default build/normal; outside a session of
its own it runs itself through scripts/session.sh --x11 --bus)"""
import os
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
START = ("148", "476")  # the Start button's centre, in the monitor's logical pixels
GOAL_MS = 100


def in_own_session():
    """True inside scripts/session.sh --x11 --bus: its bus socket and its Xvfb display fifo
    share one folder."""
    address = os.environ.get("DBUS_SESSION_BUS_ADDRESS", "")
    if not os.environ.get("DISPLAY") or not address.startswith("unix:path="):
        return False
    folder = os.path.dirname(address[len("unix:path="):])
    return (os.path.basename(folder).startswith("tavrel-session-")
            and os.path.exists(os.path.join(folder, "displayfd")))


build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/normal")
if not in_own_session():
    os.execv(SESSION, [SESSION, "--x11", "--bus", sys.executable, os.path.abspath(__file__),
                       build])

try:
    from wm_ping import PingTimer  # noqa: E402
except ImportError:
    sys.exit("python3-xlib is missing (apt-get install python3-xlib; run with /usr/bin/python3)")

monitor_path = os.path.join(build, "window/tavrel-monitor")
sim_path = os.path.join(build, "simulator/velmora-sim")
for path in (monitor_path, sim_path):
    if not os.access(path, os.X_OK):
        sys.exit(f"not built: {path}")

pings = PingTimer()


def xdotool(*arguments):
    return subprocess.run(["xdotool", *arguments], capture_output=True, text=True).stdout.split()



def wait_for(condition, process, seconds):
    """Polls until condition() is true; False when the process ends or the time runs out."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if process.poll() is not None:
            return False
        if condition():
            return True
        time.sleep(0.05)
    return False


def stop(process):
    if process.poll() is None:
        process.send_signal(signal.SIGCONT)  # a stopped process acts on SIGTERM only once resumed
        process.terminate()
        try:
            process.wait(5)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def scenario(label, sim_options, seconds, stop_at=None, stop_for=None):
    """Runs one scenario; returns the longest answer in ms, or None when it could not run."""
    environment = {k: v for k, v in os.environ.items() if not k.startswith("VELMORA_SIM_")}
    sim = subprocess.Popen([sim_path, *sim_options], env=environment,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    log = tempfile.TemporaryFile(mode="w+")
    monitor = None
    try:
        if not wait_for(engine_owned, sim, 20):
            print(f"{label}: velmora-sim did not take ZEB2.OLE")
            return None
        monitor = subprocess.Popen([monitor_path], stdout=log, stderr=log, env=environment)
        found = []

        def window_shown():
            found[:] = xdotool("search", "--onlyvisible", "--name", "^Tavrel Monitor$")
            return bool(found)

        if not wait_for(window_shown, monitor, 30):
            print(f"{label}: the monitor's window did not appear")
            return None
        window = pings.window(found[0])
        if not pings.takes_part(window):
            print(f"{label}: the window does not take part in _NET_WM_PING")
        time.sleep(0.5)
        if monitor.poll() is not None:
            print(f"{label}: the monitor ended before Start (status {monitor.returncode})")
            return None
        subprocess.run(["xdotool", "mousemove", "--window", found[0], *START, "click", "1"],
                       check=True)
        actions = []
        if stop_at is not None:
            actions = [(stop_at, lambda: sim.send_signal(signal.SIGSTOP)),
                       (stop_at + stop_for, lambda: sim.send_signal(signal.SIGCONT))]
        by_window, sent, measured, ended = pings.measure(
            [window], seconds, lambda: monitor.poll() is None, actions)
        times = by_window[window.id]
        longest = max(times) * 1000 if times else 0.0
        median = statistics.median(times) * 1000 if times else 0.0
        print(f"{label}: longest ping answer {longest:.0f} ms, median {median:.0f} ms, "
              f"{sent} pings")
        if ended:
            log.seek(0)
            print(f"  the monitor ended after {measured:.1f} s (status {monitor.returncode}); "
                  f"figures up to then. Its output: {log.read().strip()!r}")
        elif len(xdotool("search", "--onlyvisible", "--name", "^TavrelMonitor$")):
            print("  a message box of the monitor's is open at the end")
        return longest
    finally:
        if monitor is not None:
            stop(monitor)
        stop(sim)
        log.close()


baseline = scenario("baseline (normal engine)", [], 5.0)
slow = scenario("slow engine (200 ms per call)", ["--delay=200"], 10.0)
stopped = scenario("stopped engine (SIGSTOP 2 s after Start, for 3 s)", [], 8.0,
                   stop_at=2.0, stop_for=3.0)


def verdict(longest):
    if longest is None:
        return "not measured"
    return f"{longest:.0f} ms ({'met' if longest <= GOAL_MS else 'not met'})"


print(f"goal: longest ping answer at most {GOAL_MS} ms; slow engine {verdict(slow)}, "
      f"stopped engine {verdict(stopped)}")
if pings.errors:
    print(f"X errors while pinging: {len(pings.errors)} (first: {pings.errors[0]})")
