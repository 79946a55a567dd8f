#!/usr/bin/python3
"""velmora-sim under two attacks, on private buses, driven by GLib's D-Bus client.

(a) Fairness. First, what one request costs alone for a few scripts of eight nested enums over
    ten individuals, most of which run until a limit stops them. Then another process queues 60
    such requests without waiting for the replies, while this one makes the monitor's time
    query (create, load, request, destroy) again and again from a second connection, and
    prints how long those queries take (median and maximum; the calls wait as long as it
    takes, where the monitor would give up after 5 s).
(b) Memory. 40 connections, each with 64 handles, each handle loaded with a 64 KiB script of
    the densest compiled form: once with each connection making one call at a time, once with
    every connection sending all its calls at once. Prints the simulator's peak resident set
    (VmHWM), how the loads were answered, and whether the engine still answers afterwards.
(c) A monitor beside attackers. With --monitor, a headless tavrel-monitor records a world at
    rate 20 while, from other processes, 20, 60 or 150 connections flood the engine with
    requests that run until the work cap stops them (each keeps FLOOD_DEPTH in flight), or 150
    connections each keep one of the dearest requests in flight (the most commands and the
    longest reply the limits let run), or one client fills the script memory
    to the byte and grabs every byte freed at once. Meanwhile this process makes a time query
    every QUERY_PERIOD seconds from a connection of its own, with the monitor's timeout of 5 s.
    Prints one row per attack: that client's query time (p50, p99, max, and failed queries),
    the monitor's samples per second from its record (or how it ended), and the simulator's
    peak resident set.

Run by hand from the repository root, after `scripts/build.sh normal`:

    /usr/bin/python3 bench/simulator/fairness_bench.py --sim build/normal/simulator/velmora-sim \
        --monitor build/normal/window/tavrel-monitor

or `cmake --build build/normal --target simulator_fairness_bench`. Point --sim at another build
(for instance one of an older commit) to compare.
"""

import argparse
import os
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

import gi

gi.require_version("Gio", "2.0")
gi.require_version("GLib", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests",
                                "support"))
import private_bus  # noqa: E402

NAME = "ZEB2.OLE"
PATH = "/ZEB2/OLE"
INTERFACE = "ZEB2.OLE"
TIME_SCRIPT = "rtar 2 1 66,dde: putv ov00"
# Ten individuals, eight levels deep: 10^8 iterations, far beyond any work cap. Reading a
# variable into the reply is the dearest command per step; the others are for comparison.
WORST_SCRIPT = "enum 2 20 24," * 8 + "dde: putv ov00" + ",next" * 8
BIG = ",dde: putv -9223372036854775808"


def dearest_script():
    """The dearest request the limits let run to its end: five enums over ten individuals, in
    the innermost a 19-digit number into the reply and seven rtar, and seven rtar more at each
    outer level. 999,991 commands and a reply of 1,999,999 characters, just within the
    1,000,000 commands and 2 MiB, answered in full."""
    commands = []
    for level in range(5):
        commands.append("enum 2 20 24")
        if level < 4:
            commands += ["rtar 2 20 24"] * 7
    commands += ["dde: putv 9223372036854775807"] + ["rtar 2 20 24"] * 7 + ["next"] * 5
    return ",".join(commands)


DEAREST_SCRIPT = dearest_script()
SHAPES = [
    ("enum loops only", "enum 2 20 24," * 8 + "next," * 7 + "next"),
    ("putv of a constant", "enum 2 20 24," * 8 + "dde: putv 1" + ",next" * 8),
    ("putv of ov00", WORST_SCRIPT),
    ("putv of 20-digit numbers", "enum 2 20 24," * 8 + "dde: putv 1" + BIG * 38 + ",next" * 8),
    ("a 2 MB reply that runs", "enum 2 20 24," * 4 + "dde: putv 1" + BIG * 9 + ",next" * 4),
    ("the dearest: 1M commands, 2 MB", DEAREST_SCRIPT),
]
FLOOD = 60
CONNECTIONS = 40
HANDLES = 64
SCRIPT_CHARS = 64 * 1024
LONG_MS = 600000  # calls of the attackers wait as long as it takes
MONITOR_MS = 5000  # the monitor's own timeout, also for the other client of (c)
FLOODERS = [20, 60, 150]
FLOOD_DEPTH = 4  # requests each flooding connection keeps in flight
DEAREST_FLOODERS = 150  # the row of the dearest scripts: one request in flight each
WARM_UP = 3.0  # seconds between starting an attack and measuring
MEASURE = 12.0  # seconds measured per row
QUERY_PERIOD = 0.05
FILL_CONNECTIONS = 3  # enough handles to hold the whole script memory

def dense_script(chars):
    """A script of exactly `chars` characters with the most instructions per character."""
    pair = "enum 0 0 0,next,"
    script = pair * (chars // len(pair))
    script = script[:-1]
    return script + " " * (chars - len(script))


class Engine:
    """A dbus-daemon of our own and velmora-sim on it."""

    def __init__(self, sim, *arguments):
        self.folder = tempfile.mkdtemp(prefix="velmora-sim-bench-")
        self.address = "unix:path=" + os.path.join(self.folder, "socket")
        self.daemon, _ = private_bus.start(self.folder, self.address)
        env = {k: v for k, v in os.environ.items() if not k.startswith("VELMORA_SIM_")}
        env["DBUS_SESSION_BUS_ADDRESS"] = self.address
        self.sim = subprocess.Popen([sim, *arguments], env=env)
        self.clients = []
        watcher = self.client()
        deadline = time.monotonic() + 15
        while not watcher.connection.call_sync(
                "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                "NameHasOwner", GLib.Variant("(s)", (NAME,)), GLib.VariantType("(b)"),
                Gio.DBusCallFlags.NONE, 5000, None).unpack()[0]:
            if time.monotonic() > deadline or self.sim.poll() is not None:
                raise RuntimeError("velmora-sim did not start")
            time.sleep(0.02)

    def client(self):
        connection = Gio.DBusConnection.new_for_address_sync(
            self.address,
            Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
            | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
        client = Client(connection)
        self.clients.append(client)
        return client

    def peak_rss_kib(self):
        with open("/proc/%d/status" % self.sim.pid) as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
        return 0

    def stop(self):
        for client in self.clients:
            if not client.connection.is_closed():
                client.connection.close_sync(None)
        self.sim.terminate()
        self.sim.wait()
        self.daemon.terminate()
        self.daemon.wait()
        self.daemon.stdout.close()
        shutil.rmtree(self.folder, ignore_errors=True)


class Client:
    def __init__(self, connection):
        self.connection = connection

    def call(self, method, signature, values, reply_type, timeout_ms=LONG_MS):
        return self.connection.call_sync(
            NAME, PATH, INTERFACE, method, GLib.Variant(signature, values),
            GLib.VariantType(reply_type), Gio.DBusCallFlags.NONE, timeout_ms, None).unpack()

    def create(self):
        return self.call("CreateCommand", "(n)", (1,), "(v)")[0]

    def load(self, handle, script):
        self.call("LoadCommand", "(is)", (handle, script), "()")

    def request(self, handle):
        return self.call("RequestCommand", "(is)", (handle, ""), "(bis)")

    def destroy(self, handle):
        return self.call("DestroyCommand", "(i)", (handle,), "(b)")[0]

    def send(self, method, signature, values, reply_type, done):
        """Sends a call without waiting; `done(values, error name)` runs in the main loop, with
        the reply's values or None, and the error's name or None."""
        def finished(connection, result):
            try:
                values = connection.call_finish(result).unpack()
            except GLib.Error as error:
                done(None, Gio.DBusError.get_remote_error(error) or error.message)
            else:
                done(values, None)
        self.connection.call(NAME, PATH, INTERFACE, method, GLib.Variant(signature, values),
                             GLib.VariantType(reply_type), Gio.DBusCallFlags.NONE, LONG_MS, None,
                             finished)


def wait_for(condition, seconds=LONG_MS / 1000):
    """Runs the main loop until `condition()` holds; False when `seconds` pass first."""
    context = GLib.MainContext.default()
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            return False
        context.iteration(False) or time.sleep(0.001)
    return True


def time_query(client):
    """The monitor's whole time query; returns (seconds for all four calls, seconds of the
    request alone, the reply)."""
    start = time.monotonic()
    handle = client.create()
    client.load(handle, TIME_SCRIPT)
    asked = time.monotonic()
    reply = client.request(handle)
    answered = time.monotonic()
    client.destroy(handle)
    return time.monotonic() - start, answered - asked, reply


def bounded_time_query(client):
    """The monitor's time query with the monitor's timeout on every call. Returns (seconds for
    all four calls, None or the name of the error that ended the query)."""
    start = time.monotonic()
    handle = None
    try:
        handle = client.call("CreateCommand", "(n)", (1,), "(v)", MONITOR_MS)[0]
        client.call("LoadCommand", "(is)", (handle, TIME_SCRIPT), "()", MONITOR_MS)
        client.call("RequestCommand", "(is)", (handle, ""), "(bis)", MONITOR_MS)
        destroying, handle = handle, None
        client.call("DestroyCommand", "(i)", (destroying,), "(b)", MONITOR_MS)
        return time.monotonic() - start, None
    except GLib.Error as error:
        if handle:
            try:
                client.call("DestroyCommand", "(i)", (handle,), "(b)", MONITOR_MS)
            except GLib.Error:
                pass
        return time.monotonic() - start, Gio.DBusError.get_remote_error(error) or error.message


def request_costs(sim):
    """(shape, median seconds of one request alone, whether it ran) for each of SHAPES."""
    engine = Engine(sim, "--rate=0", "--population=10")
    try:
        client = engine.client()
        costs = []
        for name, script in SHAPES:
            handle = client.create()
            client.load(handle, script)
            times = []
            for _ in range(5):
                start = time.monotonic()
                ran = client.request(handle)[0]
                times.append(time.monotonic() - start)
            client.destroy(handle)
            costs.append((name, statistics.median(times), ran))
        return costs
    finally:
        engine.stop()


def flood_latency(sim, script):
    """The second connection's time queries while another process floods the engine with
    FLOOD requests of `script`. The flooder is a process of its own, as a real other client
    would be: in one process, GDBus reads every connection on one thread, and the flood's
    replies would hold back the queries' replies in the client. Returns the queries (see
    time_query) and the seconds the flood took from the first query on."""
    engine = Engine(sim, "--rate=0", "--population=10")
    flooder = subprocess.Popen(
        [sys.executable, os.path.abspath(__file__), "--flood", engine.address, script],
        stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, text=True)
    try:
        second = engine.client()
        if flooder.stdout.readline().strip() != "sent":
            raise RuntimeError("the flooder did not start")
        time.sleep(0.2)  # the flood is at the engine before the first query
        queries = []
        start = time.monotonic()
        while flooder.poll() is None and len(queries) < 30:
            queries.append(time_query(second))
        flooder.wait()
        return queries, time.monotonic() - start
    finally:
        if flooder.poll() is None:
            flooder.kill()
            flooder.wait()
        flooder.stdout.close()
        engine.stop()


def flood(address, script):
    """The flooder's side of flood_latency: sends the requests, says so, and ends when all are
    answered."""
    connection = Gio.DBusConnection.new_for_address_sync(
        address,
        Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
        | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
    client = Client(connection)
    handle = client.create()
    client.load(handle, script)
    answered = []
    for _ in range(FLOOD):
        client.send("RequestCommand", "(is)", (handle, ""), "(bis)",
                    lambda values, error: answered.append(values))
    connection.flush_sync(None)
    print("sent", flush=True)
    wait_for(lambda: len(answered) == FLOOD)


def handle_attack(sim, pipelined):
    """Fills every handle of CONNECTIONS connections with a 64 KiB script. Pipelined, each
    connection sends all its calls at once; else one at a time, the connections side by side.
    Returns (outcome counts, peak RSS in KiB, whether the engine still answers afterwards)."""
    engine = Engine(sim, "--rate=0")
    try:
        script = dense_script(SCRIPT_CHARS)
        clients = [engine.client() for _ in range(CONNECTIONS)]
        outcomes = {}

        def count(error):
            outcomes[error or "loaded"] = outcomes.get(error or "loaded", 0) + 1

        if pipelined:
            handles = [[] for _ in clients]
            for mine, client in zip(handles, clients):
                for _ in range(HANDLES):
                    client.send("CreateCommand", "(n)", (1,), "(v)",
                                lambda value, error, mine=mine: mine.append(value[0]))
            wait_for(lambda: sum(map(len, handles)) == CONNECTIONS * HANDLES)
            for mine, client in zip(handles, clients):
                for handle in mine:
                    client.send("LoadCommand", "(is)", (handle, script), "()",
                                lambda value, error: count(error))
        else:
            for client in clients:
                load_all_stepwise(client, script, count)
        finished = wait_for(lambda: sum(outcomes.values()) == CONNECTIONS * HANDLES, 60)
        if not finished:
            outcomes["unanswered after 60 s"] = CONNECTIONS * HANDLES - sum(outcomes.values())
        try:
            engine.client().call("CreateCommand", "(n)", (1,), "(v)", timeout_ms=5000)
            alive = True
        except GLib.Error:
            alive = False
        return outcomes, engine.peak_rss_kib(), alive
    finally:
        engine.stop()


def load_all_stepwise(client, script, count):
    """Creates HANDLES handles and loads each with `script`, one call after the other."""
    handles = []

    def created(value, error):
        handles.append(value[0])
        if len(handles) < HANDLES:
            client.send("CreateCommand", "(n)", (1,), "(v)", created)
        else:
            load(None, None)

    def load(value, error):
        if value is not None or error is not None:
            count(error)
        if handles:
            client.send("LoadCommand", "(is)", (handles.pop(), script), "()", load)

    client.send("CreateCommand", "(n)", (1,), "(v)", created)


def read_line(process, seconds, what):
    """The next line the process writes, within `seconds`; else an error naming `what`."""
    ready, _, _ = select.select([process.stdout], [], [], seconds)
    line = process.stdout.readline() if ready else ""
    if not line:
        raise RuntimeError("%s within %g s" % (what, seconds))
    return line.strip()


def new_client(address):
    return Client(Gio.DBusConnection.new_for_address_sync(
        address,
        Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
        | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None))


def flood_many(address, count, seconds, script=WORST_SCRIPT, depth=FLOOD_DEPTH):
    """An attacker of (c): `count` connections, each keeping `depth` requests of `script` in
    flight until `seconds` have passed. Says "ready" once all are sent, and a summary when all
    are answered."""
    clients = [new_client(address) for _ in range(count)]
    handles = []
    for client in clients:
        handle = client.create()
        client.load(handle, script)
        handles.append(handle)
    deadline = time.monotonic() + seconds
    cap = count * depth * 2000  # a bound on the count as well as on the time
    tally = {"sent": 0, "answered": 0, "stopped": 0, "failed": 0}

    def send(client, handle):
        tally["sent"] += 1

        def done(values, error):
            tally["answered"] += 1
            if error:
                tally["failed"] += 1
            elif not values[0]:
                tally["stopped"] += 1
            if time.monotonic() < deadline and tally["sent"] < cap:
                send(client, handle)
        client.send("RequestCommand", "(is)", (handle, ""), "(bis)", done)

    for client, handle in zip(clients, handles):
        for _ in range(depth):
            send(client, handle)
    for client in clients:
        client.connection.flush_sync(None)
    print("ready", flush=True)
    finished = wait_for(lambda: tally["answered"] == tally["sent"], seconds + 120)
    print("%d requests answered (%d stopped at a limit, %d failed)%s"
          % (tally["answered"], tally["stopped"], tally["failed"],
             "" if finished else ", %d unanswered" % (tally["sent"] - tally["answered"])),
          flush=True)


def filler(length):
    """A text the engine refuses unrun, so that it costs its length and a fixed part."""
    return "" if length == 0 else "x" + " " * (length - 1)


def fill(address, seconds):
    """An attacker of (c): fills the script memory to the byte from FILL_CONNECTIONS
    connections, says "ready", then for `seconds` grabs every byte that is freed at once, by
    lengthening a filler script as soon as there is room. Says what it got."""
    clients = [new_client(address) for _ in range(FILL_CONNECTIONS)]
    errors = {}

    def load(client, handle, text):
        try:
            client.load(handle, text)
            return True
        except GLib.Error as error:
            name = Gio.DBusError.get_remote_error(error) or error.message
            errors[name] = errors.get(name, 0) + 1
            return False

    def create(client):
        try:
            return client.create()
        except GLib.Error as error:
            name = Gio.DBusError.get_remote_error(error) or error.message
            errors[name] = errors.get(name, 0) + 1
            return None

    dense = dense_script(SCRIPT_CHARS)
    loaded = 0
    last = None  # (client, handle, filler length) of the handle filled last
    for client in clients:
        while True:
            handle = create(client)
            if handle is None:
                break
            if load(client, handle, dense):
                loaded += 1
                continue
            # The densest scripts fit no more: the longest filler that fits, found by halving.
            if not load(client, handle, filler(0)):
                break
            low, high = 0, SCRIPT_CHARS
            while low < high:
                middle = (low + high + 1) // 2
                if load(client, handle, filler(middle)):
                    low = middle
                else:
                    high = middle - 1
            load(client, handle, filler(low))
            last = (client, handle, low)
            if low < SCRIPT_CHARS:
                break  # not one byte more fits
        if last and last[2] < SCRIPT_CHARS:
            break
    print("ready", flush=True)

    grabbed = 0
    attempts = 0
    if last:
        client, handle, length = last
        step = 1
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline and attempts < 2_000_000:
            attempts += 1
            if length + step > SCRIPT_CHARS:
                handle = create(client)
                if handle is None:
                    break
                length, step = -1, 1
            if load(client, handle, filler(length + step)):
                grabbed += step
                length += step
                step *= 2
            else:
                step = 1
    print("%d dense scripts, then %d bytes grabbed in %d loads; errors: %s"
          % (loaded, grabbed, attempts,
             ", ".join("%s %d" % item for item in sorted(errors.items())) or "none"), flush=True)


class Monitor:
    """A headless tavrel-monitor that starts monitoring at once and records every sample."""

    def __init__(self, program, address, folder):
        self.record = os.path.join(folder, "samples.csv")
        self.errors = open(os.path.join(folder, "monitor-stderr"), "w+")
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
        self.process = subprocess.Popen(
            [program, "--bus", address, "--start", "--record", self.record],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=self.errors, env=env)

    def samples(self):
        try:
            with open(self.record) as record:
                return max(sum(1 for _ in record) - 1, 0)  # without the header
        except FileNotFoundError:
            return 0

    def ending(self):
        """None while it runs; else what it wrote on stderr, on one line."""
        if self.process.poll() is None:
            return None
        self.errors.seek(0)
        return " / ".join(line.strip() for line in self.errors if line.strip()) or "no message"

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.errors.close()


def attack_row(sim, monitor_program, attack):
    """One row of (c). `attack` is None, a number of flooding connections, "dearest" or
    "fill"."""
    engine = Engine(sim, "--rate=20")
    monitor = Monitor(monitor_program, engine.address, engine.folder)
    attacker = None
    try:
        if not wait_for(lambda: monitor.samples() > 0 or monitor.ending() is not None, 20):
            raise RuntimeError("the monitor recorded no sample within 20 s")
        attacker_note = ""
        if attack is not None:
            if attack == "fill":
                arguments = ["--fill", engine.address, str(WARM_UP + MEASURE)]
            elif attack == "dearest":
                arguments = ["--flood-dearest", engine.address, str(DEAREST_FLOODERS),
                             str(WARM_UP + MEASURE)]
            else:
                arguments = ["--flood-many", engine.address, str(attack), str(WARM_UP + MEASURE)]
            attacker = subprocess.Popen(
                [sys.executable, os.path.abspath(__file__), *arguments],
                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, text=True)
            if read_line(attacker, 120, "the attacker was not ready") != "ready":
                raise RuntimeError("the attacker did not start")
        time.sleep(WARM_UP)
        other = engine.client()
        first = monitor.samples()
        start = time.monotonic()
        times = []
        failures = {}
        due = start
        while time.monotonic() < start + MEASURE:
            time.sleep(max(due - time.monotonic(), 0))
            seconds, error = bounded_time_query(other)
            times.append(seconds * 1000)
            if error:
                failures[error] = failures.get(error, 0) + 1
            due = max(due + QUERY_PERIOD, time.monotonic())
        measured = time.monotonic() - start
        rate = (monitor.samples() - first) / measured
        ending = monitor.ending()
        peak = engine.peak_rss_kib()
        if attacker:
            attacker_note = read_line(attacker, 180, "the attacker did not finish")
        return times, failures, rate, ending, peak, attacker_note
    finally:
        if attacker:
            if attacker.poll() is None:
                attacker.kill()
            attacker.wait()
            attacker.stdout.close()
        monitor.stop()
        engine.stop()


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(int(fraction * len(ordered)), len(ordered) - 1)]


def attack_rows(sim, monitor_program, chosen=None):
    print("a monitor on a world at rate 20 beside attackers; another client's time query every "
          "%g s for %g s, each call with a %d s timeout:" % (QUERY_PERIOD, MEASURE,
                                                              MONITOR_MS // 1000))
    print("  %-34s %8s %8s %8s  %-24s %-10s %s" % ("attack", "p50 ms", "p99 ms", "max ms",
                                                 "failed queries", "monitor", "sim peak RSS"))
    attacks = [(None, "none")] + [(n, "%d connections flooding" % n) for n in FLOODERS] + [
        ("dearest", "%d connections, 1 dearest each" % DEAREST_FLOODERS),
        ("fill", "script memory filled to the byte")]
    if chosen:
        names = chosen.split(",")
        attacks = [(attack, name) for attack, name in attacks if str(attack).lower() in names]
    for attack, name in attacks:
        times, failures, rate, ending, peak, note = attack_row(sim, monitor_program, attack)
        failed = ", ".join("%s %d" % item for item in sorted(failures.items())) or "0"
        monitor = "%.2f samples/s" % rate if ending is None else "ENDED: " + ending
        print("  %-34s %8.1f %8.1f %8.1f  %-24s %-10s %.1f MiB"
              % (name, percentile(times, 0.5), percentile(times, 0.99), max(times),
                 "%s of %d" % (failed, len(times)), monitor, peak / 1024))
        if note:
            print("  %-34s attacker: %s" % ("", note))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--sim", help="the velmora-sim to measure")
    parser.add_argument("--monitor", help="the tavrel-monitor for the rows of (c)")
    parser.add_argument("--only-attacks", action="store_true", help="measure (c) alone")
    parser.add_argument("--attacks", help="the rows of (c) to measure, such as 150,fill")
    parser.add_argument("--flood", nargs=2, metavar=("ADDRESS", "SCRIPT"), help=argparse.SUPPRESS)
    parser.add_argument("--flood-many", nargs=3, help=argparse.SUPPRESS)
    parser.add_argument("--flood-dearest", nargs=3, help=argparse.SUPPRESS)
    parser.add_argument("--fill", nargs=2, help=argparse.SUPPRESS)
    options = parser.parse_args()
    if options.flood:
        flood(*options.flood)
        return
    if options.flood_many:
        flood_many(options.flood_many[0], int(options.flood_many[1]), float(options.flood_many[2]))
        return
    if options.flood_dearest:
        flood_many(options.flood_dearest[0], int(options.flood_dearest[1]),
                   float(options.flood_dearest[2]), DEAREST_SCRIPT, 1)
        return
    if options.fill:
        fill(options.fill[0], float(options.fill[1]))
        return
    if not options.sim:
        parser.error("--sim is required")
    sim = os.path.abspath(options.sim)
    sys.stdout.reconfigure(line_buffering=True)
    if options.only_attacks:
        if not options.monitor:
            parser.error("--only-attacks needs --monitor")
        attack_rows(sim, os.path.abspath(options.monitor), options.attacks)
        return

    print("one request alone, eight nested enums over ten individuals:")
    for name, cost, ran in request_costs(sim):
        print("  %-28s %7.1f ms  %s" % (name, cost * 1000, "ran" if ran else "answered false"))

    for name, script in [SHAPES[2], SHAPES[4]]:
        queries, flood_seconds = flood_latency(sim, script)
        whole = [q[0] * 1000 for q in queries]
        request = [q[1] * 1000 for q in queries]
        print("a second connection's time queries while another queues %d requests of %s:"
              % (FLOOD, name))
        print("  %d queries, all answered: %s; the flood took %.1f s"
              % (len(queries), all(q[2][0] for q in queries), flood_seconds))
        print("  whole query (create, load, request, destroy): median %.1f ms, max %.1f ms"
              % (statistics.median(whole), max(whole)))
        print("  RequestCommand alone: median %.1f ms, max %.1f ms"
              % (statistics.median(request), max(request)))

    for pipelined in (False, True):
        outcomes, peak, alive = handle_attack(sim, pipelined)
        print("%d connections x %d handles x %d KiB scripts, %s: peak RSS %.1f MiB; loads: %s; "
              "%s" % (CONNECTIONS, HANDLES, SCRIPT_CHARS // 1024,
                      "all calls at once" if pipelined else "one call at a time",
                      peak / 1024, ", ".join("%s %d" % item for item in sorted(outcomes.items())),
                      "the engine still answers" if alive else "THE ENGINE NO LONGER ANSWERS"))

    if options.monitor:
        attack_rows(sim, os.path.abspath(options.monitor), options.attacks)


if __name__ == "__main__":
    main()
