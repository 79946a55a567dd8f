#!/usr/bin/python3
"""End to end: the README's ssh forward of an engine host's session bus, run as written, with
XDG_RUNTIME_DIR unset and then set. The "engine host" is a second user on this machine reached
through an sshd on 127.0.0.1 (tests/support/loopback_ssh.py), known to ssh as engine-host. The
forward must bring the socket into a folder of the user's own, the monitor must sample through
it, and the README's stop must end the forward and leave neither socket behind. Needs root for
the second user and sshd, and skips otherwise.

Usage: readme_ssh_forward_test.py README MONITOR SIMULATOR"""
import csv
import os
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import loopback_ssh  # noqa: E402

readme_path, monitor_path, sim_path = (os.path.abspath(path) for path in sys.argv[1:4])
SKIPPED = 77
LIMIT = 15  # seconds any one wait may take


def readme_blocks():
    """The forward's two shell blocks: the one that starts it, and the one that stops it."""
    with open(readme_path, encoding="utf-8") as readme:
        text = readme.read()
    after = text[text.index("Where a socket of your own is wanted instead"):]
    blocks, current = [], []
    for line in after.splitlines():
        if line.startswith("    "):
            current.append(line[4:])
        elif current and line.strip() == "":
            continue
        elif current:
            blocks.append("\n".join(current))
            current = []
            if len(blocks) == 2:
                break
    return blocks


def wait_for(what, condition):
    deadline = time.monotonic() + LIMIT
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError(f"{what}: not within {LIMIT} s")
        time.sleep(0.05)


def samples(record):
    try:
        with open(record, newline="", encoding="utf-8") as rows:
            return [row for row in csv.reader(rows)][1:]
    except FileNotFoundError:
        return []


def shell(script, env, out):
    """Runs `script` in bash; its output goes to the file `out` (a pipe would stay open as long
    as the forward that it starts in the background). Returns the status and the output."""
    with open(out, "w+") as output:
        status = subprocess.run(["bash", "-c", script], env=env, stdout=output,
                                stderr=subprocess.STDOUT, timeout=60).returncode
        output.seek(0)
        return status, output.read()


def run_forward(engine, start, stop, home, runtime):
    """Runs the README's blocks as `engine`'s client, with XDG_RUNTIME_DIR `runtime` (None:
    unset) and HOME `home`; returns the forward's folder."""
    record = os.path.join(home, "samples.csv")
    pid_file = os.path.join(home, "monitor.pid")
    env = engine.environment(HOME=home, QT_QPA_PLATFORM="offscreen")
    env.pop("XDG_RUNTIME_DIR", None)
    if runtime:
        env["XDG_RUNTIME_DIR"] = runtime
    user = engine.user
    # The README's tavrel-monitor line starts the real one, recording, in the background.
    prelude = (f'set -e\ntavrel-monitor() {{ "{monitor_path}" --start --record "{record}" "$@" '
               f'2>"{home}/monitor.err" & echo $! >"{pid_file}"; }}\n')
    script = prelude + start.replace("user@engine-host", f"{user}@engine-host") + \
        '\necho "$FORWARD"\n'
    status, said = shell(script, env, os.path.join(home, "start.out"))
    if status != 0:
        raise AssertionError(f"the forward did not start: {said}")
    forward = said.strip().splitlines()[-1]
    with open(pid_file) as f:
        monitor = int(f.read())
    try:
        wait_for("three samples through the forward", lambda: len(samples(record)) >= 3)
    finally:
        os.kill(monitor, signal.SIGTERM)
    expected = os.path.join(runtime, "tavrel-monitor") if runtime else \
        os.path.join(home, ".local/state/tavrel-monitor")
    if forward != expected:
        raise AssertionError(f"the forward is in {forward}, expected {expected}")
    mode = stat.S_IMODE(os.stat(forward).st_mode)
    if mode != 0o700:
        raise AssertionError(f"the forward's folder has mode {mode:o}, expected 700")
    script = f'set -e\nFORWARD="{forward}"\n' + stop.replace("user@engine-host",
                                                              f"{user}@engine-host")
    status, said = shell(script, env, os.path.join(home, "stop.out"))
    if status != 0:
        raise AssertionError(f"the stop failed: {said}")
    wait_for("the forward's sockets gone", lambda: not os.listdir(forward))
    return forward


def main():
    start, stop = readme_blocks()
    try:
        engine = loopback_ssh.LoopbackSshEngine(sim_path)
    except loopback_ssh.Unavailable as why:
        print(f"SKIP: {why}")
        return SKIPPED
    work = tempfile.mkdtemp(prefix="tavrel-forward-")
    failed = 0
    try:
        with open(os.path.join(engine.work, "ssh_config"), "a") as config:
            config.write(f"Host engine-host\n  HostName 127.0.0.1\n  Port {engine.port}\n")
        for what, runtime in (("XDG_RUNTIME_DIR unset", None),
                              ("XDG_RUNTIME_DIR set", os.path.join(work, "runtime"))):
            home = os.path.join(work, what.split()[-1], "home")
            os.makedirs(home)
            if runtime:
                os.makedirs(runtime, mode=0o700)
            try:
                forward = run_forward(engine, start, stop, home, runtime)
                print(f"PASS: {what}: samples through {forward}, stopped and gone")
            except AssertionError as problem:
                print(f"FAIL: {what}: {problem}")
                failed += 1
    finally:
        engine.close()
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failed else 0


sys.exit(main())
