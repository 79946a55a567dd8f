#!/usr/bin/python3
"""Whether clients that hold connections can keep scrapes from a headless monitor's exporter.
One monitor with --metrics on loopback beside a world of its own; for each row, connections
that do nothing useful are opened and held, and meanwhile a scraper (from another loopback
address, 127.0.0.2, as Prometheus is another machine than the one that floods) scrapes
/metrics with a new connection every 0.2 s, each with Prometheus's default scrape timeout of
10 s. Rows:
  idle            200 connections that send nothing
  half-sent       200 connections that send half a request and stop
  many addresses  200 idle connections, each from an address of its own (127.0.1.x)
  kept-alive      4 honest scrapers that keep their connections open between scrapes
  same address    200 idle connections from the scraper's own address (127.0.0.2)
  slowloris, slow read, slow body   slowhttptest with 1000 connections from 127.0.0.1
Prints per row the scrapes answered, those within 0.5 s, and the median and longest answer
time, against the goals: every scrape within 0.5 s beside 200 idle or half-sent connections,
95 % answered beside 1000 slowloris connections.
Run: bench/metrics/connections_bench.py [MONITOR] [VELMORA_SIM] [SCRAPES]
(default build/normal's programs and 15 scrapes per row)"""
import os
import resource
import shutil
import socket
import statistics
import subprocess
import sys
import threading
import time

from headless_world import HeadlessWorld, free_port

monitor = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/normal/window/tavrel-monitor")
sim = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else "build/normal/simulator/velmora-sim")
SCRAPES = int(sys.argv[3]) if len(sys.argv) > 3 else 15
SCRAPE_TIMEOUT = 10.0  # Prometheus's default scrape_timeout
GIVE_UP_AFTER = 3  # timeouts in a row that end a row early
SCRAPER_ADDRESS = "127.0.0.2"
# The connections a slowhttptest of 1000 needs, and ours for the idle rows.
soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))


def scrape(port, source=SCRAPER_ADDRESS):
    """Seconds until a whole 200 answer to GET /metrics came, or None."""
    started = time.monotonic()
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=SCRAPE_TIMEOUT,
                                      source_address=(source, 0)) as client:
            client.settimeout(max(0.01, SCRAPE_TIMEOUT - (time.monotonic() - started)))
            client.sendall(b"GET /metrics HTTP/1.1\r\nHost: bench\r\nConnection: close\r\n\r\n")
            answer = b""
            while True:
                got = client.recv(65536)
                if not got:
                    break
                answer += got
                client.settimeout(max(0.01, SCRAPE_TIMEOUT - (time.monotonic() - started)))
    except OSError:
        return None
    if not answer.startswith(b"HTTP/1.1 200") or b"tavrel_ticks_total" not in answer:
        return None
    return time.monotonic() - started


def scrapes(port, source=SCRAPER_ADDRESS, count=SCRAPES, gap=0.2):
    """One scrape after another, until `count` or GIVE_UP_AFTER timeouts in a row."""
    times, failed_in_row = [], 0
    for _ in range(count):
        took = scrape(port, source)
        times.append(took)
        failed_in_row = failed_in_row + 1 if took is None else 0
        if failed_in_row >= GIVE_UP_AFTER:
            break
        time.sleep(gap)
    return times


def paced_scrapes(port, count, gap):
    """`count` scrapes begun every `gap` seconds whatever the earlier ones are doing."""
    times = [None] * count
    def one(n):
        times[n] = scrape(port)
    threads = []
    for n in range(count):
        threads.append(threading.Thread(target=one, args=(n,)))
        threads[-1].start()
        time.sleep(gap)
    for thread in threads:
        thread.join(SCRAPE_TIMEOUT + 5)
    return times


def report(name, times):
    asked = SCRAPES if len(times) < SCRAPES else len(times)
    answered = [t for t in times if t is not None]
    fast = [t for t in answered if t <= 0.5]
    line = f"{name:16} {len(answered):3}/{asked} answered, {len(fast):3} within 0.5 s"
    if answered:
        line += (f"; median {statistics.median(answered) * 1000:8.1f} ms, longest "
                 f"{max(answered) * 1000:8.1f} ms")
    if len(times) < asked:
        line += f" (stopped after {GIVE_UP_AFTER} failures in a row)"
    print(line, flush=True)


def hold(port, count, first_bytes=b"", sources=None):
    held = []
    for n in range(count):
        source = sources(n) if sources else "127.0.0.1"
        try:
            client = socket.create_connection(("127.0.0.1", port), timeout=2,
                                              source_address=(source, 0))
            if first_bytes:
                client.sendall(first_bytes)
            held.append(client)
        except OSError:
            pass
    time.sleep(0.5)  # the server has taken them in
    return held


def release(held):
    for client in held:
        client.close()
    time.sleep(0.5)


def kept_alive(port, count, stop):
    """`count` scrapers, each keeping one connection open and scraping every 0.5 s."""
    def one():
        connection = None
        while not stop.is_set():
            try:
                if connection is None:
                    connection = socket.create_connection(("127.0.0.1", port), timeout=30)
                connection.sendall(b"GET /metrics HTTP/1.1\r\nHost: bench\r\n\r\n")
                buffer = b""
                while b"\r\n\r\n" not in buffer:
                    buffer += connection.recv(65536)
                head, body = buffer.split(b"\r\n\r\n", 1)
                length = next(int(line.split(b":")[1]) for line in head.split(b"\r\n")
                              if line.lower().startswith(b"content-length:"))
                while len(body) < length:
                    body += connection.recv(65536)
            except (OSError, StopIteration, ValueError):
                connection = None
            stop.wait(0.5)
        if connection:
            connection.close()
    threads = [threading.Thread(target=one) for _ in range(count)]
    for thread in threads:
        thread.start()
    return threads


def slowhttptest(port, mode, seconds):
    return subprocess.Popen(
        ["slowhttptest", mode, "-c", "1000", "-r", "500", "-i", "5", "-l", str(seconds),
         "-p", "3", "-u", f"http://127.0.0.1:{port}/metrics", "-v", "0"],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


port = free_port()
with HeadlessWorld(monitor, sim, ["--metrics", f"127.0.0.1:{port}"]) as world:
    print(f"monitor {monitor}, pid {world.monitor.pid}, exporter on 127.0.0.1:{port}")
    report("alone", scrapes(port))

    half = b"GET /metrics HTTP/1.1\r\nHost: bench\r\n"
    for name, first, sources, scraper in (
            ("idle", b"", None, SCRAPER_ADDRESS),
            ("half-sent", half, None, SCRAPER_ADDRESS),
            ("many addresses", b"", lambda n: f"127.0.1.{n + 1}", SCRAPER_ADDRESS),
            ("same address", b"", lambda n: SCRAPER_ADDRESS, SCRAPER_ADDRESS)):
        held = hold(port, 200, first, sources)
        report(name, scrapes(port, scraper))
        release(held)
        if world.monitor.poll() is not None:
            sys.exit(f"the monitor ended with {world.monitor.returncode}")

    stop = threading.Event()
    threads = kept_alive(port, 4, stop)
    time.sleep(1)
    report("kept-alive", scrapes(port))
    stop.set()
    for thread in threads:
        thread.join(40)

    if shutil.which("slowhttptest"):
        for name, mode in (("slowloris", "-H"), ("slow read", "-X"), ("slow body", "-B")):
            seconds = 25
            attack = slowhttptest(port, mode, seconds)
            time.sleep(4)  # its connections are open
            times = paced_scrapes(port, count=int((seconds - 6) / 0.5), gap=0.5)
            attack.terminate()
            attack.wait()
            report(name, times)
            time.sleep(1)
    else:
        print("slowhttptest is missing: apt-get install slowhttptest")
    if world.monitor.poll() is not None:
        sys.exit(f"the monitor ended with {world.monitor.returncode}")
