#!/usr/bin/python3
"""velmora-sim on a private session bus, driven by GLib's D-Bus client.

Every test starts its own dbus-daemon (its own config file, socket and service folder in a
fresh temporary folder) and stops everything it started. Clients are persistent Gio
connections, so a sequence of calls runs on one connection; closing one is the disconnect case.

Each TestCase class below is one ctest entry (tests/simulator/CMakeLists.txt names them).

Usage: service_test.py --sim PATH-OF-velmora-sim --service-dir BUILD-TREE-SERVICE-FOLDER
                       --contract ZEB2.OLE.xml
"""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import xml.etree.ElementTree as ElementTree

import gi

gi.require_version("Gio", "2.0")
gi.require_version("GLib", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import private_bus  # noqa: E402

SIM = None
SERVICE_DIR = None
CONTRACT = None  # the engine's interface as an introspection file

NAME = "ZEB2.OLE"
PATH = "/ZEB2/OLE"
INTERFACE = "ZEB2.OLE"
TIME_SCRIPT = "rtar 2 1 66,dde: putv ov00"
POPULATION_SCRIPT = "enum 2 20 24,dde: putv ov12,dde: putv ov00,dde: putv ov50,next"
MAX_HANDLES = 64
WAIT_SECONDS = 15  # upper bound of every wait for something that should happen soon
# 64 KiB, the longest script, of the densest compiled form: about 450 KiB of script memory.
DENSE_SCRIPT = ("enum 0 0 0,next," * 4096)[:-1] + " "
# Eight enums over ten individuals: a run that goes on until a limit stops it.
SLOW_SCRIPT = "enum 2 20 24," * 8 + "dde: putv ov00" + ",next" * 8

def wait_until(condition, what):
    deadline = time.monotonic() + WAIT_SECONDS
    while time.monotonic() < deadline:
        if condition():
            return
        time.sleep(0.02)
    raise AssertionError("gave up waiting: " + what)


def process_gone(pid):
    """True when the process has ended (a zombie nobody reaped counts as ended)."""
    try:
        with open("/proc/%d/stat" % pid) as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] in ("Z", "X")
    except FileNotFoundError:
        return True


class PrivateBus:
    """A dbus-daemon of the test's own. `environment` is added to the daemon's environment, which
    is all that a server it activates gets."""

    def __init__(self, service_dir=None, environment=None):
        self.folder = tempfile.mkdtemp(prefix="velmora-sim-test-")
        services = service_dir or os.path.join(self.folder, "services")
        os.makedirs(services, exist_ok=True)
        self.address = "unix:path=" + os.path.join(self.folder, "socket")
        env = {k: v for k, v in os.environ.items() if not k.startswith("VELMORA_SIM_")}
        env["DBUS_SESSION_BUS_ADDRESS"] = self.address
        env.update(environment or {})
        self.daemon, _ = private_bus.start(self.folder, self.address, services=services, env=env)

    def stop(self):
        if self.daemon.poll() is None:
            self.daemon.terminate()
            self.daemon.wait()
        self.daemon.stdout.close()

    def remove(self):
        self.stop()
        shutil.rmtree(self.folder, ignore_errors=True)


class Client:
    """One persistent connection to the bus."""

    def __init__(self, address):
        self.connection = Gio.DBusConnection.new_for_address_sync(
            address,
            Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
            | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
            None, None)

    def close(self):
        if not self.connection.is_closed():
            self.connection.close_sync(None)

    def raw(self, method, signature, values, reply_type=None, timeout_ms=20000,
            name=NAME, path=PATH, interface=INTERFACE):
        """The reply as a GLib.Variant tuple."""
        return self.connection.call_sync(
            name, path, interface, method,
            GLib.Variant(signature, values) if signature else None,
            GLib.VariantType(reply_type) if reply_type else None,
            Gio.DBusCallFlags.NONE, timeout_ms, None)

    def send(self, method, signature, values, reply_type, done):
        """Sends a call without waiting for it. Once the answer is in, the main loop runs
        `done` with the reply's values, or with the D-Bus error's name."""
        def finished(connection, result):
            try:
                done(connection.call_finish(result).unpack())
            except GLib.Error as error:
                done(Gio.DBusError.get_remote_error(error))
        self.connection.call(NAME, PATH, INTERFACE, method, GLib.Variant(signature, values),
                             GLib.VariantType(reply_type), Gio.DBusCallFlags.NONE, 120000, None,
                             finished)

    def bus(self, method, signature=None, values=None, reply_type=None):
        return self.raw(method, signature, values, reply_type, name="org.freedesktop.DBus",
                        path="/org/freedesktop/DBus",
                        interface="org.freedesktop.DBus").unpack()

    def create_raw(self, kind=1, **kw):
        return self.raw("CreateCommand", "(n)", (kind,), "(v)", **kw).get_child_value(0)

    def create(self):
        handle = self.create_raw().get_variant()
        assert handle.get_type_string() == "i", handle.get_type_string()
        return handle.get_int32()

    def load(self, handle, script, **kw):
        self.raw("LoadCommand", "(is)", (handle, script), "()", **kw)

    def request(self, handle, reply="", **kw):
        return self.raw("RequestCommand", "(is)", (handle, reply), "(bis)", **kw).unpack()

    def destroy(self, handle, **kw):
        return self.raw("DestroyCommand", "(i)", (handle,), "(b)", **kw).unpack()[0]

    def query(self, script):
        """A whole query: create, load, request, destroy. Returns (ran, reply)."""
        handle = self.create()
        self.load(handle, script)
        ran, handle_out, reply = self.request(handle)
        assert handle_out == handle
        assert self.destroy(handle)
        return ran, reply


def send_query(client, script, requested, destroyed=lambda answer: None):
    """The monitor's query, each call sent when the one before is answered, without waiting:
    the main loop runs `requested` with the RequestCommand's answer and `destroyed` with the
    DestroyCommand's."""
    def created(answer):
        client.send("LoadCommand", "(is)", (answer[0], script), "()",
                    lambda _: client.send("RequestCommand", "(is)", (answer[0], ""), "(bis)",
                                          request_answered))

    def request_answered(answer):
        requested(answer)
        client.send("DestroyCommand", "(i)", (answer[1],), "(b)", destroyed)

    client.send("CreateCommand", "(n)", (1,), "(v)", created)


def run_main_loop_until(condition, what, seconds=120):
    context = GLib.MainContext.default()
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError("gave up waiting: " + what)
        context.iteration(False) or time.sleep(0.001)


def error_name(call):
    """The D-Bus error name that `call` fails with, or None when it succeeds."""
    try:
        call()
    except GLib.Error as error:
        return Gio.DBusError.get_remote_error(error)
    return None


class SimTestCase(unittest.TestCase):
    """Gives each test a private bus and starts velmora-sim on it on request."""

    def setUp(self):
        self.buses = []
        self.sims = []
        self.clients = []
        self.bus = self.new_bus()

    def tearDown(self):
        for client in self.clients:
            client.close()
        codes = [self.stop_sim(sim) for sim in self.sims]
        for bus in self.buses:
            bus.remove()
        # A clean exit also means no sanitizer report at exit in the sanitizer build.
        self.assertEqual(codes, [0] * len(codes))

    def new_bus(self, **kw):
        bus = PrivateBus(**kw)
        self.buses.append(bus)
        return bus

    def client(self, bus=None):
        client = Client((bus or self.bus).address)
        self.clients.append(client)
        return client

    def start_sim(self, *arguments, bus=None, environment=None):
        """Starts velmora-sim by hand and waits until it owns the name."""
        bus = bus or self.bus
        env = {k: v for k, v in os.environ.items() if not k.startswith("VELMORA_SIM_")}
        env["DBUS_SESSION_BUS_ADDRESS"] = bus.address
        env.update(environment or {})
        sim = subprocess.Popen([SIM, *arguments], env=env)
        self.sims.append(sim)
        watcher = self.client(bus)
        wait_until(lambda: sim.poll() is not None or watcher.bus("NameHasOwner", "(s)", (NAME,),
                                                                 "(b)")[0],
                   "velmora-sim owns " + NAME)
        self.assertIsNone(sim.poll(), "velmora-sim ended early")
        return sim

    @staticmethod
    def stop_sim(sim):
        if sim.poll() is None:
            sim.terminate()
            try:
                sim.wait(WAIT_SECONDS)
            except subprocess.TimeoutExpired:
                sim.kill()
                sim.wait()
                return "hung"
        return sim.returncode


def signatures(xml):
    """The methods of the engine's interface in introspection XML, each as its in and its out
    signature: what D-Bus matches (where the out arguments stand among the in ones does not
    matter)."""
    interface = [node for node in ElementTree.fromstring(xml).iter("interface")
                 if node.get("name") == INTERFACE]
    if len(interface) != 1:
        return None
    methods = {}
    for method in interface[0].iter("method"):
        args = list(method.iter("arg"))
        methods[method.get("name")] = (
            "".join(a.get("type") for a in args if a.get("direction", "in") == "in"),
            "".join(a.get("type") for a in args if a.get("direction") == "out"))
    return methods


class SignatureTest(SimTestCase):
    def test_exported_signatures_are_the_contract(self):
        self.start_sim()
        xml = self.client().raw("Introspect", None, None, "(s)",
                                interface="org.freedesktop.DBus.Introspectable").unpack()[0]
        with open(CONTRACT) as contract:
            declared = signatures(contract.read())
        self.assertEqual(declared, {
            "CreateCommand": ("n", "v"),
            "LoadCommand": ("is", ""),
            "RequestCommand": ("is", "bis"),
            "DestroyCommand": ("i", "b"),
        })
        self.assertEqual(signatures(xml), declared)

    def test_near_miss_signatures_are_unknown_methods(self):
        self.start_sim()
        client = self.client()
        cases = [
            ("CreateCommand with i", "CreateCommand", "(i)", (1,)),
            ("CreateCommand with q", "CreateCommand", "(q)", (1,)),
            ("LoadCommand with n", "LoadCommand", "(ns)", (1, TIME_SCRIPT)),
            ("RequestCommand without reply", "RequestCommand", "(i)", (1,)),
            ("DestroyCommand with u", "DestroyCommand", "(u)", (1,)),
        ]
        for name, method, signature, values in cases:
            with self.subTest(name):
                self.assertEqual(error_name(lambda: client.raw(method, signature, values)),
                                 "org.freedesktop.DBus.Error.UnknownMethod")


class QueryTest(SimTestCase):
    def test_time_query(self):
        self.start_sim("--rate=0")
        client = self.client()
        handle = client.create()
        self.assertNotEqual(handle, 0)
        self.assertIsNone(client.load(handle, TIME_SCRIPT))
        self.assertEqual(client.request(handle, "caller's text"), (True, handle, "0"))
        self.assertEqual(client.request(handle), (True, handle, "0"))  # a handle runs again
        self.assertTrue(client.destroy(handle))
        self.assertEqual(error_name(lambda: client.destroy(handle)),
                         "ZEB2.OLE.Error.UnknownHandle")

    def test_population_query(self):
        self.start_sim("--rate=0", "--population=3")
        ran, reply = self.client().query(POPULATION_SCRIPT)
        self.assertTrue(ran)
        fields = reply.split("|")
        self.assertEqual(len(fields), 9, reply)
        for birth, energy, speed in zip(fields[0::3], fields[1::3], fields[2::3]):
            self.assertEqual(birth, "0")
            self.assertTrue(0 <= int(energy) <= 10000, energy)
            self.assertTrue(0 <= int(speed) <= 10, speed)

    def test_no_individuals_is_the_empty_reply(self):
        self.start_sim("--rate=0", "--population=0")
        self.assertEqual(self.client().query(POPULATION_SCRIPT), (True, ""))

    def test_world_time_moves_on_at_the_rate(self):
        self.start_sim("--rate=200")
        client = self.client()
        times = []

        def later():
            times.append(int(client.query(TIME_SCRIPT)[1]))
            return times[-1] >= 20

        wait_until(later, "world time 20")
        self.assertEqual(times, sorted(times))

    def test_refused_scripts_answer_false_and_empty(self):
        self.start_sim("--rate=0")
        client = self.client()
        for script in ["", "rtar 2 1 66,", "bogus", "next", "enum 2 20 24",
                       "dde: putv ov00", "rtar 2 1 66,dde: putv ov5", "x" * 100000]:
            with self.subTest(script[:40]):
                handle = client.create()
                client.load(handle, script)
                self.assertEqual(client.request(handle, "caller's text"), (False, handle, ""))
                self.assertTrue(client.destroy(handle))

    def test_request_before_load_answers_false(self):
        self.start_sim("--rate=0")
        client = self.client()
        handle = client.create()
        self.assertEqual(client.request(handle), (False, handle, ""))

    def test_load_replaces_the_script(self):
        self.start_sim("--rate=0")
        client = self.client()
        handle = client.create()
        client.load(handle, "bogus")
        client.load(handle, "dde: putv 5")
        self.assertEqual(client.request(handle), (True, handle, "5"))

    def test_misuse_is_a_named_error(self):
        self.start_sim("--rate=0")
        client = self.client()
        live = client.create()
        cases = [
            ("create of kind 2", lambda: client.create_raw(2), "ZEB2.OLE.Error.UnknownKind"),
            ("load of handle 0", lambda: client.load(0, TIME_SCRIPT),
             "ZEB2.OLE.Error.UnknownHandle"),
            ("load of an unknown handle", lambda: client.load(live + 1000, TIME_SCRIPT),
             "ZEB2.OLE.Error.UnknownHandle"),
            ("request of an unknown handle", lambda: client.request(-5),
             "ZEB2.OLE.Error.UnknownHandle"),
            ("destroy of an unknown handle", lambda: client.destroy(live + 1000),
             "ZEB2.OLE.Error.UnknownHandle"),
        ]
        for name, call, expected in cases:
            with self.subTest(name):
                self.assertEqual(error_name(call), expected)
        self.assertEqual(client.request(live), (False, live, ""))  # still fine after all that


class OwnershipTest(SimTestCase):
    def test_another_connection_cannot_use_a_handle(self):
        self.start_sim("--rate=0")
        owner, other = self.client(), self.client()
        handle = owner.create()
        owner.load(handle, TIME_SCRIPT)
        for name, call in [("load", lambda: other.load(handle, "dde: putv 1")),
                           ("request", lambda: other.request(handle)),
                           ("destroy", lambda: other.destroy(handle))]:
            with self.subTest(name):
                self.assertEqual(error_name(call), "ZEB2.OLE.Error.ForeignHandle")
        self.assertEqual(owner.request(handle), (True, handle, "0"))
        self.assertTrue(owner.destroy(handle))

    def test_handles_are_bounded_per_connection(self):
        self.start_sim("--rate=0")
        greedy, other = self.client(), self.client()
        handles = [greedy.create() for _ in range(MAX_HANDLES)]
        self.assertEqual(len(set(handles)), MAX_HANDLES)
        self.assertEqual(error_name(greedy.create), "ZEB2.OLE.Error.TooManyHandles")
        self.assertNotEqual(other.create(), 0)
        self.assertTrue(greedy.destroy(handles[0]))
        self.assertNotEqual(greedy.create(), 0)

    def test_handles_are_freed_when_their_connection_leaves(self):
        self.start_sim("--rate=0")
        leaving, staying = self.client(), self.client()
        handles = [leaving.create() for _ in range(MAX_HANDLES)]
        self.assertEqual(error_name(lambda: staying.load(handles[0], TIME_SCRIPT)),
                         "ZEB2.OLE.Error.ForeignHandle")
        leaving.close()
        wait_until(lambda: all(error_name(lambda: staying.destroy(h)) ==
                               "ZEB2.OLE.Error.UnknownHandle" for h in handles),
                   "handles of a closed connection freed")

    def test_gdbus_handle_is_gone_after_its_call(self):
        # gdbus opens a connection for its one call and closes it: the handle goes with it.
        self.start_sim("--rate=0")
        output = subprocess.run(
            ["gdbus", "call", "--address", self.bus.address, "--dest", NAME,
             "--object-path", PATH, "--method", INTERFACE + ".CreateCommand", "1"],
            check=True, capture_output=True, text=True).stdout
        handle = int(output.strip().strip("(<>,)"))
        self.assertNotEqual(handle, 0)
        client = self.client()
        wait_until(lambda: error_name(lambda: client.load(handle, TIME_SCRIPT)) ==
                   "ZEB2.OLE.Error.UnknownHandle", "the gdbus handle freed")


class FairnessTest(SimTestCase):
    def test_a_second_connection_is_served_while_another_floods(self):
        self.start_sim("--rate=0", "--population=10")
        flooder, second = self.client(), self.client()
        handles = [flooder.create() for _ in range(4)]
        for handle in handles:
            flooder.load(handle, SLOW_SCRIPT)
        flood = [handles[i % len(handles)] for i in range(20)]
        answers = []  # (who, answer) in the order the answers came in
        for handle in flood:
            flooder.send("RequestCommand", "(is)", (handle, ""), "(bis)",
                         lambda answer: answers.append(("flood", answer)))
        flooder.connection.flush_sync(None)

        # The monitor's time query, each call sent when the one before is answered.
        destroyed = []
        send_query(second, TIME_SCRIPT, lambda answer: answers.append(("second", answer)),
                   destroyed.append)
        run_main_loop_until(lambda: len(answers) == len(flood) + 1 and destroyed,
                            "every answer")

        flood_answers = [answer for who, answer in answers if who == "flood"]
        self.assertEqual(flood_answers, [(False, handle, "") for handle in flood])  # in order
        position = [who for who, _ in answers].index("second")
        self.assertEqual(answers[position][1][0::2], (True, "0"))
        self.assertEqual(destroyed, [(True,)])
        # Served in turn, not after the flood: most of the flood is answered after it.
        self.assertLess(position, len(flood) // 2, [who for who, _ in answers])

    def test_a_light_connection_goes_before_many_flooders(self):
        # Served by work and between the slices of a run, not in turn: a request of a connection
        # known to ask little, sent after a request of each of ten flooding connections, is
        # answered before most of them, where round-robin or first come first served would put
        # it behind all ten.
        sim = self.start_sim("--rate=0", "--population=10")
        light = self.client()
        handle = light.create()
        light.load(handle, TIME_SCRIPT)
        self.assertEqual(light.request(handle), (True, handle, "0"))  # now known to ask little
        flooders = [self.client() for _ in range(10)]
        handles = [flooder.create() for flooder in flooders]
        for flooder, flooded in zip(flooders, handles):
            flooder.load(flooded, SLOW_SCRIPT)
        answers = []  # who, in the order the answers came in
        # Every call is at the engine before it serves any: it is stopped meanwhile, and the
        # bus has passed a connection's calls on once it has answered a later one of it.
        os.kill(sim.pid, signal.SIGSTOP)
        try:
            for flooder, flooded in zip(flooders, handles):
                flooder.send("RequestCommand", "(is)", (flooded, ""), "(bis)",
                             lambda answer: answers.append("flood"))
            light.send("RequestCommand", "(is)", (handle, ""), "(bis)",
                       lambda answer: answers.append(answer[0::2]))
            for client in flooders + [light]:
                client.bus("GetId", reply_type="(s)")
        finally:
            os.kill(sim.pid, signal.SIGCONT)
        run_main_loop_until(lambda: len(answers) == len(flooders) + 1, "every answer")
        position = next(i for i, who in enumerate(answers) if who != "flood")
        self.assertEqual(answers[position], (True, "0"))
        self.assertLess(position, len(flooders) // 2, answers)

    def test_large_answers_come_each_connection_in_order(self):
        # Large replies go out from a thread of their own: every one comes, and a connection's
        # later answers, small or large, come after them in the order of its calls.
        self.start_sim("--rate=0", "--population=10")
        large = "enum 2 20 24," * 4 + "dde: putv 9223372036854775807" + ",next" * 4
        clients = [self.client() for _ in range(3)]
        handles = []
        for client in clients:
            handles.append(client.create())
            client.load(handles[-1], large)
        answers = {id(client): [] for client in clients}
        for client, handle in zip(clients, handles):
            mine = answers[id(client)]
            for _ in range(4):
                client.send("RequestCommand", "(is)", (handle, ""), "(bis)",
                            lambda answer, mine=mine: mine.append(
                                (answer[0], answer[1], len(answer[2]))))
            client.send("DestroyCommand", "(i)", (handle,), "(b)", mine.append)
        run_main_loop_until(lambda: all(len(mine) == 5 for mine in answers.values()),
                            "every answer")
        for client, handle in zip(clients, handles):
            self.assertEqual(answers[id(client)], [(True, handle, 10 ** 4 * 20 - 1)] * 4 + [(True,)])

    def test_calls_of_one_connection_keep_their_order(self):
        # A load waits behind a slow request of its own connection, and the request after it
        # runs the new script.
        self.start_sim("--rate=0", "--population=10")
        client = self.client()
        slow, fast = client.create(), client.create()
        client.load(slow, SLOW_SCRIPT)
        client.load(fast, "dde: putv 1")
        answers = []
        calls = [("RequestCommand", "(is)", (slow, ""), "(bis)"),
                 ("LoadCommand", "(is)", (fast, "dde: putv 2"), "()"),
                 ("RequestCommand", "(is)", (fast, ""), "(bis)"),
                 ("DestroyCommand", "(i)", (fast,), "(b)"),
                 ("RequestCommand", "(is)", (fast, ""), "(bis)")]
        for method, signature, values, reply_type in calls:
            client.send(method, signature, values, reply_type,
                        lambda answer, method=method: answers.append((method, answer)))
        run_main_loop_until(lambda: len(answers) == len(calls), "every answer")
        self.assertEqual(answers, [
            ("RequestCommand", (False, slow, "")),
            ("LoadCommand", ()),
            ("RequestCommand", (True, fast, "2")),
            ("DestroyCommand", (True,)),
            ("RequestCommand", "ZEB2.OLE.Error.UnknownHandle"),
        ])


class ScriptMemoryTest(SimTestCase):
    def test_scripts_of_all_connections_share_one_bounded_memory(self):
        self.start_sim("--rate=0")
        keeper = self.client()
        kept = keeper.create()
        keeper.load(kept, TIME_SCRIPT)
        # Two connections fill the memory with the largest scripts until a load is refused.
        hogs = [self.client(), self.client()]
        loaded, refusal, refused_at = [], None, None
        for hog in hogs:
            for _ in range(MAX_HANDLES):
                handle = hog.create()
                refusal = error_name(lambda: hog.load(handle, DENSE_SCRIPT))
                if refusal is not None:
                    refused_at = (hog, handle)
                    break
                loaded.append((hog, handle))
            if refusal is not None:
                break
        self.assertEqual(refusal, "ZEB2.OLE.Error.ScriptMemoryFull")
        hog, handle = refused_at

        # A refused load leaves the handle's script as it was.
        self.assertEqual(error_name(lambda: keeper.load(kept, DENSE_SCRIPT)),
                         "ZEB2.OLE.Error.ScriptMemoryFull")
        self.assertEqual(keeper.request(kept), (True, kept, "0"))
        # Destroying a handle gives its share back; replacing a script by one of the same
        # size fits in a full memory.
        owner, freed = loaded.pop()
        self.assertTrue(owner.destroy(freed))
        self.assertIsNone(hog.load(handle, DENSE_SCRIPT))
        self.assertIsNone(hog.load(handle, DENSE_SCRIPT))
        self.assertEqual(error_name(lambda: keeper.load(kept, DENSE_SCRIPT)),
                         "ZEB2.OLE.Error.ScriptMemoryFull")
        # Replacing a large script by a small one gives the difference back.
        owner, replaced = loaded[0]
        owner.load(replaced, TIME_SCRIPT)
        self.assertIsNone(keeper.load(kept, DENSE_SCRIPT))
        # A connection that leaves gives back all it held.
        fresh = self.client()
        other = fresh.create()
        self.assertEqual(error_name(lambda: fresh.load(other, DENSE_SCRIPT)),
                         "ZEB2.OLE.Error.ScriptMemoryFull")
        # However full the shared part, every connection has a reserve of its own, enough for
        # the monitor's scripts.
        for script in (TIME_SCRIPT, POPULATION_SCRIPT):
            self.assertIsNone(fresh.load(other, script))
            self.assertTrue(fresh.request(other)[0], script)
        hogs[0].close()
        wait_until(lambda: error_name(lambda: fresh.load(other, DENSE_SCRIPT)) is None,
                   "the memory of a closed connection's scripts given back")


class FaultTest(SimTestCase):
    def engine(self, *arguments):
        """velmora-sim with `arguments` on a bus of its own, and a client of that bus."""
        bus = self.new_bus()
        sim = self.start_sim("--rate=0", *arguments, bus=bus)
        return sim, self.client(bus)

    def test_create_faults(self):
        for option, type_string, value in [("--fault-create=zero", "i", 0),
                                           ("--fault-create=text", "s", "no handle")]:
            with self.subTest(option):
                _, client = self.engine(option)
                handle = client.create_raw().get_variant()
                self.assertEqual(handle.get_type_string(), type_string)
                self.assertEqual(handle.unpack(), value)

    def test_call_faults(self):
        cases = [
            ("--fault-load=error",
             lambda c, h: error_name(lambda: c.load(h, TIME_SCRIPT)),
             "ZEB2.OLE.Error.InjectedFault"),
            ("--fault-request=false",
             lambda c, h: (c.load(h, TIME_SCRIPT), c.request(h, "caller's text")[0::2])[1],
             (False, "")),
            ("--fault-request=error",
             lambda c, h: (c.load(h, TIME_SCRIPT), error_name(lambda: c.request(h)))[1],
             "ZEB2.OLE.Error.InjectedFault"),
            # Answers false, yet frees the handle: a second destroy finds nothing.
            ("--fault-destroy=false",
             lambda c, h: (c.destroy(h), error_name(lambda: c.destroy(h))),
             (False, "ZEB2.OLE.Error.UnknownHandle")),
        ]
        for option, call, expected in cases:
            with self.subTest(option):
                _, client = self.engine(option)
                self.assertEqual(call(client, client.create()), expected)

    def test_fixed_replies(self):
        for text in [" 42 ", "42.5", "4 2", "", "2147483647"]:
            with self.subTest(time_reply=text):
                _, client = self.engine("--population=0", "--time-reply=" + text)
                self.assertEqual(client.query(TIME_SCRIPT), (True, text))
                self.assertEqual(client.query(POPULATION_SCRIPT), (True, ""))
        with self.subTest("population reply"):
            _, client = self.engine("--population-reply=1|2|3|x")
            self.assertEqual(client.query(POPULATION_SCRIPT), (True, "1|2|3|x"))
            self.assertEqual(client.query(TIME_SCRIPT), (True, "0"))

    def test_oversized_reply(self):
        size = 4 * 1024 * 1024
        _, client = self.engine("--population=2", "--oversized-reply=%d" % size)
        ran, reply = client.query(POPULATION_SCRIPT)
        self.assertTrue(ran)
        self.assertEqual(len(reply), size)
        fields = reply.split("|")
        self.assertEqual(fields[0], "0")  # the real individuals first
        self.assertEqual(set(fields[6:-1]), {"0"})

    def test_delay_before_every_answer(self):
        _, client = self.engine("--delay=1500")
        # A client that waits less than the delay gets no answer in time: a hung engine.
        with self.assertRaises(GLib.Error) as raised:
            client.create_raw(timeout_ms=300)
        self.assertTrue(raised.exception.matches(Gio.io_error_quark(),
                                                 Gio.IOErrorEnum.TIMED_OUT))
        self.assertEqual(client.query(TIME_SCRIPT), (True, "0"))

    def test_exit_during_a_call(self):
        calls = {
            "create": lambda c, h: c.create(),
            "load": lambda c, h: c.load(h, TIME_SCRIPT),
            "request": lambda c, h: c.request(h),
            "destroy": lambda c, h: c.destroy(h),
        }
        for method, call in calls.items():
            with self.subTest(method):
                sim, client = self.engine("--exit-during=" + method)
                handle = 0
                if method != "create":
                    handle = client.create()
                if method in ("request", "destroy"):
                    client.load(handle, TIME_SCRIPT)
                self.assertEqual(error_name(lambda: call(client, handle)),
                                 "org.freedesktop.DBus.Error.NoReply")
                sim.wait(WAIT_SECONDS)
                self.assertEqual(sim.returncode, 0)


class LifetimeTest(SimTestCase):
    def test_exits_when_the_bus_goes_away(self):
        sim = self.start_sim()
        self.bus.stop()
        sim.wait(WAIT_SECONDS)  # raises if it does not leave by itself
        self.assertEqual(sim.returncode, 0)

    def test_activation_from_the_generated_service_file(self):
        # The bus gets only the build tree's service folder; the daemon's environment is what
        # an activated engine sees.
        bus = self.new_bus(service_dir=SERVICE_DIR,
                           environment={"VELMORA_SIM_RATE": "0", "VELMORA_SIM_POPULATION": "4"})
        client = self.client(bus)
        self.assertFalse(client.bus("NameHasOwner", "(s)", (NAME,), "(b)")[0])
        self.assertEqual(client.query(TIME_SCRIPT), (True, "0"))
        self.assertEqual(len(client.query(POPULATION_SCRIPT)[1].split("|")), 12)
        pid = client.bus("GetConnectionUnixProcessID", "(s)", (NAME,), "(u)")[0]
        with open("/proc/%d/cmdline" % pid, "rb") as cmdline:
            self.assertTrue(cmdline.read().startswith(SIM.encode()))
        client.close()
        bus.stop()
        try:
            wait_until(lambda: process_gone(pid), "the activated engine leaves with its bus")
        finally:
            if not process_gone(pid):
                os.kill(pid, 9)

    def test_command_line_wins_over_the_environment(self):
        self.start_sim("--population=2", environment={"VELMORA_SIM_RATE": "0",
                                                      "VELMORA_SIM_POPULATION": "4"})
        client = self.client()
        self.assertEqual(len(client.query(POPULATION_SCRIPT)[1].split("|")), 6)
        self.assertEqual(client.query(TIME_SCRIPT), (True, "0"))

    def test_same_seed_same_world(self):
        replies = []
        for seed in ["3", "3", "4"]:
            bus = self.new_bus()
            self.start_sim("--rate=0", "--seed=" + seed, bus=bus)
            replies.append(self.client(bus).query(POPULATION_SCRIPT))
        self.assertEqual(replies[0], replies[1])
        self.assertNotEqual(replies[0], replies[2])

    def owner_pid(self, client):
        """The process id of ZEB2.OLE's owner, or None while it has none."""
        try:
            return client.bus("GetConnectionUnixProcessID", "(s)", (NAME,), "(u)")[0]
        except GLib.Error:
            return None

    def test_a_second_engine_on_the_same_bus_gives_up_naming_the_owner(self):
        first = self.start_sim()
        watcher = self.client()
        owner = watcher.bus("GetNameOwner", "(s)", (NAME,), "(s)")[0]
        env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=self.bus.address)
        for wait, says in [("0", ""), ("1", " and has not let it go within 1 s")]:
            with self.subTest(name_wait=wait):
                second = subprocess.run([SIM, "--name-wait=" + wait], env=env,
                                        capture_output=True, text=True, timeout=WAIT_SECONDS)
                self.assertEqual(second.returncode, 1)
                self.assertEqual(second.stderr,
                                 "velmora-sim: cannot own ZEB2.OLE: another process owns it "
                                 "(pid %d)%s\n" % (first.pid, says))
                # It has left the queue: the name stays the first's, with nobody waiting.
                self.assertEqual(watcher.bus("ListQueuedOwners", "(s)", (NAME,), "(as)")[0],
                                 [owner])

    def test_a_second_engine_takes_over_when_the_first_goes(self):
        first = self.start_sim("--rate=0")
        watcher = self.client()
        env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=self.bus.address)
        second = subprocess.Popen([SIM, "--rate=0", "--name-wait=%d" % WAIT_SECONDS], env=env)
        self.sims.append(second)
        wait_until(lambda: len(watcher.bus("ListQueuedOwners", "(s)", (NAME,), "(as)")[0]) == 2,
                   "the second engine in the queue for " + NAME)
        first.terminate()
        first.wait(WAIT_SECONDS)
        wait_until(lambda: self.owner_pid(watcher) == second.pid,
                   "the second engine owns " + NAME)
        self.assertIsNone(second.poll())
        self.assertEqual(watcher.query(TIME_SCRIPT), (True, "0"))


class CommandLineTest(unittest.TestCase):
    def run_sim(self, *arguments, environment=None):
        env = {k: v for k, v in os.environ.items() if not k.startswith("VELMORA_SIM_")}
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        env.update(environment or {})
        return subprocess.run([SIM, *arguments], env=env, capture_output=True, text=True,
                              timeout=WAIT_SECONDS)

    def test_help(self):
        result = self.run_sim("--help")
        self.assertEqual(result.returncode, 0)
        for option in ["--seed", "--rate", "--population", "--delay", "VELMORA_SIM_RATE",
                       "--name-wait"]:
            self.assertIn(option, result.stdout)
        # How long a second engine waits for a taken name.
        self.assertIn("(default 5,", " ".join(result.stdout.split()))

    def test_bad_settings_are_refused_before_touching_the_bus(self):
        cases = [(["--rate=fast"], {}), (["--population=-1"], {}), (["--bogus"], {}),
                 (["--exit-during=never"], {}), ([], {"VELMORA_SIM_SEED": "x"})]
        for arguments, environment in cases:
            with self.subTest(arguments=arguments, environment=environment):
                result = self.run_sim(*arguments, environment=environment)
                self.assertEqual(result.returncode, 1)
                self.assertIn("--help", result.stderr)


def main():
    global SIM, SERVICE_DIR, CONTRACT
    parser = argparse.ArgumentParser()
    parser.add_argument("--sim", required=True)
    parser.add_argument("--service-dir", required=True)
    parser.add_argument("--contract", required=True)
    options, rest = parser.parse_known_args()
    SIM = os.path.abspath(options.sim)
    SERVICE_DIR = os.path.abspath(options.service_dir)
    CONTRACT = os.path.abspath(options.contract)
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
