#!/usr/bin/python3
"""End to end: the README's recipes for looking at a record, run as written on a record that the
monitor has just written headless (inside scripts/session.sh --bus with the build tree's service
folder, so its first query activates velmora-sim). The recipes are taken from the README itself:
the two gnuplot commands (text in the terminal, then a picture) and the Python lines.

Usage: readme_recipes_test.py MONITOR README"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

monitor_path, readme_path = sys.argv[1], sys.argv[2]
ROWS = 5  # samples in the record before it is looked at
PNG = b"\x89PNG\r\n\x1a\n"


def code_blocks(text):
    """The README's indented code blocks, each as its text with the indent removed."""
    blocks, block, blank_before = [], None, True
    for line in text.splitlines():
        if block is not None and (line.startswith("    ") or not line.strip()):
            block.append(line[4:])
            continue
        if block is not None:
            blocks.append("\n".join(block).strip("\n"))
            block = None
        if line.startswith("    ") and blank_before:
            block = [line[4:]]
        blank_before = not line.strip()
    if block is not None:
        blocks.append("\n".join(block).strip("\n"))
    return blocks


def record(work, problems):
    """Runs the monitor headless until the record holds ROWS samples; false if it never does."""
    path = os.path.join(work, "samples.csv")
    monitor = subprocess.Popen([monitor_path, "--start", "--record", path], stderr=subprocess.PIPE,
                               text=True, env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
    deadline = time.monotonic() + 30
    rows = 0
    while time.monotonic() < deadline and monitor.poll() is None:
        if os.path.exists(path):
            with open(path) as file:
                rows = sum(1 for _ in file) - 1
            if rows >= ROWS:
                break
        time.sleep(0.1)
    if monitor.poll() is None:
        monitor.send_signal(signal.SIGTERM)
        monitor.wait(10)
    if rows < ROWS:
        problems.append(f"the record had {rows} of {ROWS} samples after 30 s; stderr: "
                        f"{monitor.stderr.read()!r}")
        return False
    return True


def run(what, command, work, problems, **options):
    done = subprocess.run(command, cwd=work, capture_output=True, text=True, timeout=60, **options)
    if done.returncode != 0:
        problems.append(f"{what} ended with status {done.returncode}: {done.stderr.strip()}")
    return done


def main():
    with open(readme_path) as file:
        blocks = code_blocks(file.read())
    gnuplots = [block for block in blocks if block.startswith("gnuplot -e")]
    pythons = [block for block in blocks if block.startswith("import ")]
    problems = []
    if len(gnuplots) != 2 or len(pythons) != 1:
        problems.append(f"{len(gnuplots)} gnuplot recipes and {len(pythons)} Python ones in the "
                        "README, expected 2 and 1")
    work = tempfile.mkdtemp(prefix="tavrel-recipes-")
    try:
        if not problems and record(work, problems):
            text = run("gnuplot in the terminal", ["bash", "-c", gnuplots[0]], work, problems)
            for title in ("total_age", "total_energy", "total_speed"):
                if title not in text.stdout:
                    problems.append(f"the text picture has no line titled {title}")
            picture = os.path.join(work, "totals.png")
            for what, command in (("gnuplot's picture", ["bash", "-c", gnuplots[1]]),
                                  ("the Python lines", ["/usr/bin/python3", "-c", pythons[0]])):
                if os.path.exists(picture):
                    os.remove(picture)
                run(what, command, work, problems, env={k: v for k, v in os.environ.items()
                                                        if k != "DISPLAY"})
                if not os.path.exists(picture):
                    problems.append(f"{what} wrote no totals.png")
                    continue
                with open(picture, "rb") as file:
                    data = file.read()
                if not data.startswith(PNG) or len(data) < 2000:
                    problems.append(f"{what} wrote {len(data)} bytes, not a PNG picture")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for problem in problems:
        print(problem, file=sys.stderr)
    return 1 if problems else 0


sys.exit(main())
