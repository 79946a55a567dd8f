#!/usr/bin/python3
"""End to end with the real Prometheus: two worlds (velmora-sim with different seeds, each on
a D-Bus bus of its own, its clock stopped so that its one sample stays the latest), two
headless monitors recording them and serving --metrics on loopback, and Debian's prometheus
scraping both. Once Prometheus has scraped each monitor twice, its HTTP API must answer the
totals, world time and individuals of both equal to the monitors' latest CSV rows, each
engine up, and each engine's bus where its monitor found it. Every
server listens on 127.0.0.1 on a free port, and the test stops all it started.

Skips (status 77) where /usr/bin/prometheus is absent.

Usage: prometheus_scrape_test.py MONITOR VELMORA_SIM"""
import csv
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import urllib.parse
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import child_processes  # noqa: E402
import private_bus  # noqa: E402
from loopback_port import free_port  # noqa: E402

PROMETHEUS = "/usr/bin/prometheus"
SKIPPED = 77
if not os.access(PROMETHEUS, os.X_OK):
    print(f"SKIP: {PROMETHEUS} is absent; scripts/install-deps.sh installs Debian's prometheus")
    sys.exit(SKIPPED)

monitor_path, sim_path = sys.argv[1:3]
work = tempfile.mkdtemp(prefix="tavrel-prometheus-e2e-")
children = []
SEEDS = (7, 11)


def stop_all():
    child_processes.stop(children, 10)
    shutil.rmtree(work, ignore_errors=True)


def fail(message):
    print("FAIL: " + message)
    print("0 passed, 1 failed")
    stop_all()
    sys.exit(1)


def wait_for(what, condition, seconds):
    deadline = time.monotonic() + seconds
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            fail(f"{what} within {seconds} s")
        time.sleep(0.2)


def get(url):
    try:
        with urllib.request.urlopen(url, timeout=5) as answer:
            return answer.read().decode()
    except OSError:
        return None


def start_world(number, seed):
    """A bus of its own with a stopped world on it; returns the bus address."""
    try:
        daemon, address = private_bus.start(work, f"unix:path={work}/bus{number}", "EXTERNAL",
                                            name=f"bus{number}")
    except RuntimeError as why:
        fail(f"bus {number} did not start: {why}")
    children.append(daemon)
    sim = subprocess.Popen([sim_path, "--bus", address, f"--seed={seed}", "--rate=0"],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    children.append(sim)
    if not private_bus.wait_for_engine(address, sim):
        fail(f"velmora-sim --seed={seed} did not take ZEB2.OLE within 10 s")
    return address


def last_row(record):
    with open(record, newline="") as f:
        rows = list(csv.DictReader(f))
    return rows[-1] if rows else None


# Two monitors, each beside its world.
monitors = []
addresses = {}  # the bus of each monitor's world, by its target
for number, seed in enumerate(SEEDS):
    address = start_world(number, seed)
    port = free_port()
    addresses[f"127.0.0.1:{port}"] = address
    record = os.path.join(work, f"world{number}.csv")
    monitor = subprocess.Popen(
        [monitor_path, "--bus", address, "--start", "--record", record,
         "--metrics", f"127.0.0.1:{port}"],
        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
        env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
    children.append(monitor)
    monitors.append((f"127.0.0.1:{port}", record, monitor))
for target, record, monitor in monitors:
    wait_for(f"no sample in {record}", lambda: os.path.exists(record) and last_row(record), 15)
    if monitor.poll() is not None:
        fail(f"the monitor of {target} ended with {monitor.returncode}: {monitor.stderr.read()}")

# Prometheus on loopback, scraping both every half second.
web = f"127.0.0.1:{free_port()}"
config = os.path.join(work, "prometheus.yml")
with open(config, "w") as f:
    targets = ", ".join(f"'{target}'" for target, _, _ in monitors)
    f.write(f"""global:
  scrape_interval: 500ms
  scrape_timeout: 400ms
scrape_configs:
  - job_name: tavrel
    static_configs:
      - targets: [{targets}]
""")
prometheus = subprocess.Popen(
    [PROMETHEUS, f"--config.file={config}", f"--storage.tsdb.path={work}/data",
     f"--web.listen-address={web}"], stdout=subprocess.DEVNULL,
    stderr=open(os.path.join(work, "prometheus.log"), "w"))
children.append(prometheus)
wait_for("Prometheus was not ready", lambda: get(f"http://{web}/-/ready"), 30)


def query(expression):
    text = get(f"http://{web}/api/v1/query?" + urllib.parse.urlencode({"query": expression}))
    answer = json.loads(text) if text else {}
    return answer.get("data", {}).get("result", []) if answer.get("status") == "success" else []


def scraped_twice():
    result = query('count_over_time(up{job="tavrel"}[1m]) >= 2')
    return len(result) == len(monitors) and result


wait_for("Prometheus did not scrape both monitors twice", scraped_twice, 30)

answer = query('{job="tavrel", __name__=~"tavrel_sample_(age|energy|speed|world_time_seconds'
               '|individuals)|tavrel_engine_(up|info)"}')
print("Prometheus answers:")
values = {}
for series in sorted(answer, key=lambda s: (s["metric"]["instance"], s["metric"]["__name__"])):
    labels = series["metric"]
    bus = f"{{bus={labels['bus']!r}}}" if "bus" in labels else ""
    print(f"  {labels['instance']} {labels['__name__']}{bus} = {series['value'][1]}")
    values[(labels["instance"], labels["__name__"] + bus)] = float(series["value"][1])

totals_seen = []
for target, record, monitor in monitors:
    row = last_row(record)
    print(f"  {record}: world_time {row['world_time']}, totals {row['total_age']}, "
          f"{row['total_energy']}, {row['total_speed']}")
    expected = {"tavrel_sample_world_time_seconds": row["world_time"], "tavrel_engine_up": 1,
                f"tavrel_engine_info{{bus={addresses[target]!r}}}": 1}
    for name in ("age", "energy", "speed"):
        expected[f"tavrel_sample_{name}"] = row[f"total_{name}"]
    individuals = sum(1 for n in range(1, 11)
                      if any(row[f"{s}_{n}"] for s in ("age", "energy", "speed")))
    expected["tavrel_sample_individuals"] = individuals
    for name, want in expected.items():
        got = values.get((target, name))
        if got is None or got != float(want):
            fail(f"{target} {name}: Prometheus has {got}, the record {want}")
    totals_seen.append(tuple(row[f"total_{s}"] for s in ("age", "energy", "speed")))
if totals_seen[0] == totals_seen[1]:
    fail(f"both worlds have the same totals {totals_seen[0]}: the seeds made no difference")

for target, _, monitor in monitors:
    monitor.send_signal(signal.SIGTERM)
    try:
        if monitor.wait(10) != 0:
            fail(f"the monitor of {target} ended with {monitor.returncode} on SIGTERM")
    except subprocess.TimeoutExpired:
        fail(f"the monitor of {target} did not end on SIGTERM")
stop_all()
print("PASS: Prometheus scraped two monitors; its answers equal their latest rows")
print("1 passed, 0 failed")
