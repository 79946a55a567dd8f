#!/usr/bin/python3
"""Whether scrapes slow the window: two monitors side by side against the same velmora-sim, one
with --metrics and scraped 10 times a second (ten times what Prometheus asks at a scrape
interval of one second), one without, both started with --start on a fast
world that samples at every tick. For 30 s both windows get a _NET_WM_PING every 100 ms, and
the CPU each process uses is read from /proc. Prints, from this one run, the scrapes answered,
the longest and median ping answer of each window, and the CPU of each with their ratio,
against the goals: ping at most 100 ms, CPU of the scraped one at most 1.1 x the other's.
The scraper keeps its connection open, as Prometheus does.
Needs python3-xlib. Run: bench/metrics/scrape_bench.py [BUILD_DIR] [SECONDS] [SCRAPES_PER_SECOND]
(default build/normal, 30, 10; it runs itself inside scripts/session.sh --x11 --bus with the
build tree's service folder and a world at rate 20)"""
import os
import statistics
import subprocess
import sys
import threading
import time
import http.client

HERE = os.path.dirname(os.path.abspath(__file__))
SESSION = os.path.join(HERE, "..", "..", "scripts", "session.sh")
PING_GOAL_MS = 100
CPU_GOAL = 1.1

build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/normal")
seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 30.0
SCRAPES_PER_SECOND = float(sys.argv[3]) if len(sys.argv) > 3 else 10.0
if os.environ.get("TAVREL_SCRAPE_BENCH_SESSION") != "1":
    env = dict(os.environ, TAVREL_SCRAPE_BENCH_SESSION="1", VELMORA_SIM_RATE="20")
    os.execve(SESSION, [SESSION, "--x11", "--bus", "--services",
                        os.path.join(build, "simulator/dbus-services"), sys.executable,
                        os.path.abspath(__file__), build, str(seconds), str(SCRAPES_PER_SECOND)],
              env)

sys.path.insert(0, os.path.join(HERE, "..", "window"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "support"))
import child_processes  # noqa: E402
from loopback_port import free_port  # noqa: E402
try:
    from wm_ping import PingTimer  # noqa: E402
except ImportError:
    sys.exit("python3-xlib is missing (apt-get install python3-xlib; run with /usr/bin/python3)")

monitor_path = os.path.join(build, "window/tavrel-monitor")
if not os.access(monitor_path, os.X_OK):
    sys.exit(f"not built: {monitor_path}")


def cpu_seconds(pid):
    """The CPU time of the process's threads, to the nanosecond (schedstat), where utime and
    stime count whole clock ticks of 10 ms: too coarse for a monitor that uses 1 %."""
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat") as stat:
                total += int(stat.read().split()[0])
        except FileNotFoundError:
            pass  # a thread that has just ended
    return total / 1e9


def window_of(process, limit=30):
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline and process.poll() is None:
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(process.pid),
                                "--name", "^Tavrel Monitor$"],
                               capture_output=True, text=True).stdout.split()
        if found:
            return found[0]
        time.sleep(0.1)
    sys.exit(f"the window of monitor {process.pid} did not appear within {limit} s")


address = f"127.0.0.1:{free_port()}"
scraped = subprocess.Popen([monitor_path, "--start", "--metrics", address],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
plain = subprocess.Popen([monitor_path, "--start"], stdout=subprocess.DEVNULL,
                         stderr=subprocess.DEVNULL)
monitors = {"scraped": scraped, "plain": plain}
try:
    windows = {name: window_of(process) for name, process in monitors.items()}
    time.sleep(2)  # both sampling: the engine was activated, the windows painted
    pings = PingTimer()
    targets = {name: pings.window(window) for name, window in windows.items()}

    answered = [0, 0]  # answered, failed
    done = threading.Event()

    def scrape():
        # One connection kept open, as Prometheus keeps it; opened again if the server closes it.
        connection = None
        next_at = time.monotonic()
        while not done.is_set():
            try:
                if connection is None:
                    connection = http.client.HTTPConnection(address, timeout=2)
                connection.request("GET", "/metrics")
                answer = connection.getresponse()
                answer.read()
                answered[0 if answer.status == 200 else 1] += 1
                if answer.getheader("Connection", "").lower() == "close":
                    connection.close()
                    connection = None
            except (OSError, http.client.HTTPException):
                answered[1] += 1
                connection = None
            next_at += 1 / SCRAPES_PER_SECOND
            done.wait(max(0.0, next_at - time.monotonic()))

    before = {name: cpu_seconds(p.pid) for name, p in monitors.items()}
    scraper = threading.Thread(target=scrape)
    scraper.start()
    times, sent, measured, ended = pings.measure(
        list(targets.values()), seconds, lambda: all(p.poll() is None for p in monitors.values()))
    done.set()
    scraper.join(10)
    used = {name: cpu_seconds(p.pid) - before[name] for name, p in monitors.items()}
    if ended:
        sys.exit(f"a monitor ended during the run: "
                 f"{ {n: p.returncode for n, p in monitors.items()} }")

    print(f"{measured:.1f} s, {SCRAPES_PER_SECOND} scrapes/s asked: {answered[0]} answered "
          f"({answered[0] / measured:.1f}/s), {answered[1]} failed; {sent} pings to each window")
    for name in monitors:
        answers = times[targets[name].id]
        print(f"{name:8} ping longest {max(answers) * 1000:.1f} ms, median "
              f"{statistics.median(answers) * 1000:.1f} ms; CPU {used[name]:.2f} s "
              f"({100 * used[name] / measured:.1f} %)")
    longest = max(times[targets["scraped"].id]) * 1000
    ratio = used["scraped"] / used["plain"] if used["plain"] > 0 else float("inf")
    print(f"goals: ping of the scraped window {longest:.1f} ms <= {PING_GOAL_MS} ms "
          f"({'met' if longest <= PING_GOAL_MS else 'not met'}); CPU ratio {ratio:.3f} <= "
          f"{CPU_GOAL} ({'met' if ratio <= CPU_GOAL else 'not met'})")
    if pings.errors:
        print(f"X errors while pinging: {len(pings.errors)} (first: {pings.errors[0]})")
finally:
    child_processes.stop(list(monitors.values()))
