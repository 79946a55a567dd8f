#!/usr/bin/python3
"""Monitor CPU over --host against the local link, side by side: two monitors at once, headless
(offscreen) with --start, each against its own velmora-sim of the same seed and rate. One is
pointed at a local private bus with --bus; the other reaches a second user's session bus through
sshd on 127.0.0.1 with --host (tests/support/loopback_ssh.py: needs root). Both run for the
same SECONDS; the figure is each monitor process's own CPU time (user + system) over that
time, and their ratio. ssh and systemd-stdio-bridge are printed beside, apart: they are the
cost of the remote link, not of the monitor.

Usage: remote_link_cpu.py MONITOR VELMORA_SIM [SECONDS]"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "tests", "support"))
import loopback_ssh  # noqa: E402
import private_bus  # noqa: E402

monitor_path, sim_path = sys.argv[1:3]
seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 30.0
TICKS = os.sysconf("SC_CLK_TCK")
SIM_OPTIONS = ("--rate=20", "--seed=7")


def cpu_seconds(pid):
    """User + system CPU of one process, in seconds; 0 once it has gone."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
    except FileNotFoundError:
        return 0.0
    return (int(fields[11]) + int(fields[12])) / TICKS


def children(pid):
    found = []
    try:
        with open(f"/proc/{pid}/task/{pid}/children") as f:
            found = [int(child) for child in f.read().split()]
    except FileNotFoundError:
        pass
    return found


def wait_for(what, ready, limit):
    deadline = time.monotonic() + limit
    while not ready():
        if time.monotonic() > deadline:
            sys.exit(f"{what} within {limit} s")
        time.sleep(0.05)


work = tempfile.mkdtemp(prefix="tavrel-remote-cpu-")
started = []
engine = None
try:
    engine = loopback_ssh.LoopbackSshEngine(sim_path, SIM_OPTIONS)

    # The local side: a private bus of root's own with its own simulator.
    socket_path = os.path.join(work, "bus")
    local_address = f"unix:path={socket_path}"
    config = os.path.join(work, "bus.conf")
    private_bus.write_config(config, local_address)
    started.append(subprocess.Popen(["dbus-daemon", "--nofork", "--nopidfile",
                                     f"--config-file={config}"], stderr=subprocess.DEVNULL))
    wait_for("the local bus did not start", lambda: os.path.exists(socket_path), 10)
    started.append(subprocess.Popen([sim_path, "--bus", local_address, *SIM_OPTIONS],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))

    env = engine.environment(QT_QPA_PLATFORM="offscreen")
    local = subprocess.Popen([monitor_path, "--bus", local_address, "--start"], env=env,
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    remote = subprocess.Popen([monitor_path, "--host", engine.host, "--start"], env=env,
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    started += [local, remote]
    time.sleep(3)  # past start-up, the first queries and ssh's login
    for name, monitor in (("local", local), ("remote", remote)):
        if monitor.poll() is not None:
            sys.exit(f"the {name} monitor ended with {monitor.returncode}: "
                     f"{monitor.stderr.read()}")
    ssh = children(remote.pid)
    before = {pid: cpu_seconds(pid) for pid in (local.pid, remote.pid, *ssh)}
    time.sleep(seconds)
    after = {pid: cpu_seconds(pid) for pid in before}
    for name, monitor in (("local", local), ("remote", remote)):
        if monitor.poll() is not None:
            sys.exit(f"the {name} monitor ended during the run with {monitor.returncode}")
    used = {pid: after[pid] - before[pid] for pid in before}
    print(f"over {seconds:.0f} s, side by side:")
    print(f"  monitor, local link (--bus):      {used[local.pid]:.2f} s CPU")
    print(f"  monitor, remote link (--host):    {used[remote.pid]:.2f} s CPU")
    print(f"  ssh beside the remote monitor:    {sum(used[pid] for pid in ssh):.2f} s CPU")
    print(f"ratio remote/local (monitor only): {used[remote.pid] / used[local.pid]:.2f}")
finally:
    loopback_ssh.stop(started)
    if engine is not None:
        engine.close()
    shutil.rmtree(work, ignore_errors=True)
