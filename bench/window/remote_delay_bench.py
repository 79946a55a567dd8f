#!/usr/bin/python3
"""--host across a slow network: the monitor reaches a second user's session bus through ssh
(tests/support/loopback_ssh.py) over a link that delays every packet, against the same monitor
on a local bus, and what a killed ssh link does with and without --keep-running.

The delay: the monitor runs in a network namespace of its own whose one link (a tap device) is
joined to a tap in this namespace through vde_switch and wirefilter, which hold each packet
half the round trip in each direction (this kernel has no netem). sshd listens on 127.0.0.1, so
a small relay here passes the namespace's connections on to it. Needs root and Debian's
vde-switch and vde-wirefilter.

Prints the measured round trip, samples per second and the first row's delay for both links,
and how many of KILLS ssh kills ended the monitor.

Usage: remote_delay_bench.py MONITOR VELMORA_SIM [ROUND_TRIP_MS [SECONDS [KILLS]]]"""
import csv
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
from datetime import datetime

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "tests", "support"))
import loopback_ssh  # noqa: E402
import private_bus  # noqa: E402

monitor_path, sim_path = (os.path.abspath(path) for path in sys.argv[1:3])
round_trip = int(sys.argv[3]) if len(sys.argv) > 3 else 50
seconds = float(sys.argv[4]) if len(sys.argv) > 4 else 20.0
kills = int(sys.argv[5]) if len(sys.argv) > 5 else 3
NS, TAP_HERE, TAP_THERE = "tavrel-far", "tavrelA", "tavrelB"
HERE, THERE = "10.213.0.1", "10.213.0.2"
SIM_OPTIONS = ("--rate=20", "--seed=7")


def run(*command):
    subprocess.run(command, check=True, capture_output=True, timeout=30)


def wait_for(what, ready, limit):
    deadline = time.monotonic() + limit
    while not ready():
        if time.monotonic() > deadline:
            raise RuntimeError(f"{what} within {limit} s")
        time.sleep(0.02)


class DelayedLink:
    """This namespace at HERE, the namespace NS at THERE, every packet between them delayed."""

    def __init__(self, work):
        self.children = []
        switch = os.path.join(work, "switch")
        run("ip", "netns", "add", NS)
        for tap in (TAP_HERE, TAP_THERE):
            run("ip", "tuntap", "add", tap, "mode", "tap")
        run("ip", "addr", "add", f"{HERE}/24", "dev", TAP_HERE)
        run("ip", "link", "set", TAP_HERE, "up")
        self.children.append(subprocess.Popen(
            ["vde_switch", "--hub", "--tap", TAP_HERE, "--sock", switch],
            stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        wait_for("vde_switch did not make its socket", lambda: os.path.exists(switch), 10)
        self.children.append(subprocess.Popen(
            ["wirefilter", "-v", f"{switch}:tap://{TAP_THERE}", "-d", str(round_trip // 2)],
            stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        time.sleep(0.5)  # wirefilter opens the tap by name, before it moves
        run("ip", "link", "set", TAP_THERE, "netns", NS)
        for command in (["ip", "link", "set", "lo", "up"],
                        ["ip", "addr", "add", f"{THERE}/24", "dev", TAP_THERE],
                        ["ip", "link", "set", TAP_THERE, "up"]):
            run("ip", "netns", "exec", NS, *command)

    def close(self):
        loopback_ssh.stop(self.children)
        subprocess.run(["ip", "netns", "del", NS], capture_output=True)
        for tap in (TAP_HERE, TAP_THERE):
            subprocess.run(["ip", "link", "del", tap], capture_output=True)


def relay(listen_port, target_port):
    """Passes connections to HERE:listen_port on to 127.0.0.1:target_port, in threads."""
    server = socket.create_server((HERE, listen_port))

    def pump(source, sink):
        try:
            while data := source.recv(65536):
                sink.sendall(data)
        except OSError:
            pass
        finally:
            sink.close()

    def serve():
        while True:
            client, _ = server.accept()
            client.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            upstream = socket.create_connection(("127.0.0.1", target_port))
            upstream.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            threading.Thread(target=pump, args=(client, upstream), daemon=True).start()
            threading.Thread(target=pump, args=(upstream, client), daemon=True).start()

    threading.Thread(target=serve, daemon=True).start()
    return server


def measured_round_trip(port):
    """The median time of a TCP connect from NS to the relay: one round trip."""
    probe = ("import socket,time,statistics\nt=[]\nfor _ in range(9):\n b=time.monotonic()\n"
             f" s=socket.create_connection(('{HERE}',{port}))\n t.append(time.monotonic()-b)\n"
             " s.close()\nprint(statistics.median(t)*1000)")
    out = subprocess.run(["ip", "netns", "exec", NS, sys.executable, "-c", probe],
                         capture_output=True, text=True, timeout=30).stdout
    return float(out)


def rows(record):
    try:
        with open(record, newline="", encoding="utf-8") as f:
            return [row for row in csv.reader(f)][1:]
    except FileNotFoundError:
        return []


def wall(row):
    return datetime.fromisoformat(row[0].replace("Z", "+00:00")).timestamp()


def sample_rate(command, env, record):
    """Samples per second over `seconds`, and the delay of the first row after the start."""
    began = time.time()
    monitor = subprocess.Popen([*command, "--start", "--record", record], env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        wait_for("no first row", lambda: rows(record), 30)
        time.sleep(seconds)
        taken = [row for row in rows(record) if len(row) == 36]
    finally:
        monitor.terminate()
        monitor.wait()
    span = wall(taken[-1]) - wall(taken[0])
    return (len(taken) - 1) / span, wall(taken[0]) - began


def ssh_of(pid):
    found = subprocess.run(["pgrep", "-P", str(pid), "-x", "ssh"], capture_output=True,
                           text=True).stdout.split()
    return [int(child) for child in found]


def killed_links(command, env, work, keep_running):
    """How many of `kills` monitors (each with one ssh kill) ended; with --keep-running one
    monitor takes every kill, and what counts is whether it samples after each."""
    ended = 0
    record = os.path.join(work, f"kills-{keep_running}.csv")
    options = ["--keep-running"] if keep_running else []
    monitor = None
    for _ in range(kills):
        if monitor is None or monitor.poll() is not None:
            monitor = subprocess.Popen([*command, "--start", *options, "--record", record],
                                       env=env, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL)
        before = len(rows(record))
        wait_for("no samples before the kill", lambda: len(rows(record)) >= before + 3, 30)
        for pid in ssh_of(monitor.pid):
            os.kill(pid, 9)
        after = len(rows(record))
        deadline = time.monotonic() + 10
        while monitor.poll() is None and len(rows(record)) < after + 3 and \
                time.monotonic() < deadline:
            time.sleep(0.02)
        if monitor.poll() is not None or len(rows(record)) < after + 3:
            ended += 1
            if monitor.poll() is None:
                monitor.kill()
            monitor.wait()
    if monitor.poll() is None:
        monitor.terminate()
        monitor.wait()
    return ended


work = tempfile.mkdtemp(prefix="tavrel-delay-")
link = engine = None
started = []
try:
    link = DelayedLink(work)
    engine = loopback_ssh.LoopbackSshEngine(sim_path, SIM_OPTIONS)
    with socket.socket() as probe:
        probe.bind((HERE, 0))
        port = probe.getsockname()[1]
    relay(port, engine.port)
    with open(os.path.join(engine.work, "known_hosts")) as f:
        key = f.read().split(maxsplit=1)[1]
    with open(os.path.join(engine.work, "known_hosts"), "a") as f:
        f.write(f"[{HERE}]:{port} {key}")
    measured = measured_round_trip(port)

    # The local side: a private bus with its own simulator, as fast as the machine allows.
    address = "unix:path=" + os.path.join(work, "bus")
    daemon, address = private_bus.start(work, address)
    started.append(daemon)
    started.append(subprocess.Popen([sim_path, "--bus", address, *SIM_OPTIONS],
                                    stderr=subprocess.DEVNULL))
    wait_for("no engine on the local bus",
             lambda: private_bus.engine_owned(address), 10)

    env = engine.environment(QT_QPA_PLATFORM="offscreen")
    remote = ["ip", "netns", "exec", NS, monitor_path, "--host",
              f"{engine.user}@{HERE}:{port}"]
    local = [monitor_path, "--bus", address]
    remote_rate, remote_first = sample_rate(remote, env, os.path.join(work, "remote.csv"))
    local_rate, local_first = sample_rate(local, env, os.path.join(work, "local.csv"))
    print(f"round trip {measured:.1f} ms (wirefilter {round_trip // 2} ms each way); "
          f"over {seconds:.0f} s of a world at rate 20:")
    print(f"  --host: {remote_rate:.2f} samples/s, first row {remote_first:.2f} s after start")
    print(f"  --bus (local): {local_rate:.2f} samples/s, first row {local_first:.2f} s after "
          "start")
    help_text = subprocess.run([monitor_path, "--help"], capture_output=True, text=True).stdout
    if "--keep-running" in help_text:
        print(f"ssh killed {kills} times, --keep-running: "
              f"{killed_links(remote, env, work, True)} kills ended sampling")
    print(f"ssh killed {kills} times, without --keep-running: "
          f"{killed_links(remote, env, work, False)} kills ended the monitor")
finally:
    loopback_ssh.stop(started)
    if engine is not None:
        engine.close()
    if link is not None:
        link.close()
    shutil.rmtree(work, ignore_errors=True)
