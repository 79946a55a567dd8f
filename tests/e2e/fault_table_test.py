#!/usr/bin/python3
"""End to end: the monitor against a misbehaving engine, one row per fault. Inside
scripts/session.sh --x11 --bus with no service folder, so nothing is activated behind the
test's back. Each row starts its engine on the private bus (velmora-sim with fault options, or
the engine link's contract server where the simulator has no such fault), then runs the
monitor on Qt's offscreen platform with --start, where every box goes to stderr and none waits
for an answer; a row whose window is closed runs it on the X server instead. A row gives the boxes the monitor must show (a pattern per box, in order; the engine's
own text after the number is not pinned down unless it matters), how it must end (an exit
status, or still running when the row's time is up) and the engine's live handles afterwards.

Usage: fault_table_test.py MONITOR VELMORA_SIM CONTRACT_SERVER [ROW [TIMES]]
       fault_table_test.py --list
ROW, a row's name as --list prints it, runs that row alone, TIMES times over (1); without it
every row runs in turn. A row whose engine is "slow" needs a bus that activates ZEB2.OLE from a
service that takes longer than the row to start."""
import os
import re
import signal
import subprocess
import sys
import tempfile
import threading
import time


CONSTRUCT = r"Could not construct interface to Velmora\."
LOAD = r"Could not create macro command\."
EXECUTE = r"Could not execute macro\."
DESTROY = r"An error occurred when destroying the macro command\."
SOME_LINK_BOXES = f"(?:{CONSTRUCT}|{LOAD}|{EXECUTE}|{DESTROY})(?:\n(?:{CONSTRUCT}|{LOAD}|{EXECUTE}|{DESTROY}))*"
GONE = "4(?:29|40)"  # an engine that left: not found (429), or a call that met no owner (440)


def error(number, text=".*"):
    return rf"Run-time error '{number}': {text}"


NO_REPLY = error(440, r".*\(org\.freedesktop\.DBus\.Error\.NoReply\)")
RUNNING = "running"

# (what, engine, engine options, action during the run, expected boxes, ending, live handles)
# The engine is "sim", "contract", "slow" (activated by the bus, and still starting) or None;
# an action is (seconds after start, what to do). "close" and "term" act inside the n-th
# RequestCommand (every answer waits 300 ms; the first is the first tick's time read, a tick
# that samples after it, and with the clock stopped the third is the second tick's, a tick that
# takes no sample), "close" after a further wait of its third element: the window is closed, or
# the engine is stopped and the monitor gets SIGTERM. "close-activating" closes the window
# while the first query waits for the bus to start the engine. Either way the monitor ends
# within SIGNAL_SECONDS, and nothing is handled after it: no new query, no box, status 0.
ROWS = [
    ("engine absent, not activatable", None, [], None,
     [CONSTRUCT, error(429, "Cannot create object ZEB2.OLE.*")], 1, None),
    # Which call the kill meets is a matter of timing: one box or more of the engine link's,
    # then the error that it passed on.
    ("engine killed mid-run", "sim", [], (1.0, "kill"),
     [SOME_LINK_BOXES, error(GONE)], 1, None),
    # Stopped while it answers the first RequestCommand (every answer waits 300 ms, so the stop
    # lands inside the call): the call times out; the destroy after it is answered once the engine
    # goes on.
    ("engine stopped past the timeout", "sim", ["--delay=300"], (0.0, "stop"),
     [EXECUTE, NO_REPLY], 1, 0),
    ("create returns zero", "sim", ["--fault-create=zero"], None,
     [CONSTRUCT, error(1001, "The engine gave no command handle")], 1, 0),
    ("create returns text", "sim", ["--fault-create=text"], None,
     [CONSTRUCT, error(13, "Type mismatch")], 1, 0),
    ("load error", "sim", ["--fault-load=error"], None,
     [LOAD, error(440, r".*\(ZEB2\.OLE\.Error\.InjectedFault\)")], 1, 0),
    ("request false", "sim", ["--fault-request=false"], None,
     [EXECUTE, error(1002, "The engine did not run the macro")], 1, 0),
    ("request error", "sim", ["--fault-request=error"], None,
     [EXECUTE, error(440, r".*\(ZEB2\.OLE\.Error\.InjectedFault\)")], 1, 0),
    # Shown once as a box; later failures of the same run only go to stderr, and monitoring
    # goes on.
    ("destroy false", "sim", ["--fault-destroy=false"], None, [DESTROY] * 5, RUNNING, 0),
    ("exit during create", "sim", ["--exit-during=create"], None, [CONSTRUCT, NO_REPLY], 1, None),
    ("exit during load", "sim", ["--exit-during=load"], None, [LOAD, DESTROY, NO_REPLY], 1, None),
    ("exit during request", "sim", ["--exit-during=request"], None,
     [EXECUTE, DESTROY, NO_REPLY], 1, None),
    ("exit during destroy", "sim", ["--exit-during=destroy"], None,
     [DESTROY, CONSTRUCT, error(GONE)], 1, None),
    ("time reply empty", "sim", ["--time-reply="], None, [error(13, "Type mismatch")], 1, 0),
    ("time reply with an inner blank", "sim", ["--time-reply=4 2"], None,
     [error(13, "Type mismatch")], 1, 0),
    ("largest world time", "sim", ["--time-reply=2147483647"], None, [error(6, "Overflow")], 1, 0),
    ("oversized reply", "sim", ["--oversized-reply=20000000"], None,
     [error(13, "Type mismatch")], 1, 0),
    ("population with junk fields", "sim", ["--population-reply=5|junk|3|7|x\ty|1"], None,
     [error(13, "Type mismatch")], 1, 0),
    # The box's text is cut, and so is the line on stderr: 64 KiB at most, ending "…".
    ("10 MB error text", "contract", ["--error-size=10000000"], None,
     [EXECUTE, error(440, "x{60000,65520}\u2026")], 1, None),
    ("window closed during the first call", "sim", ["--delay=300", "--rate=0"], (1, "close", 0),
     [], 0, 0),
    ("window closed late in a call", "sim", ["--delay=300", "--rate=0"], (2, "close", 0.25),
     [], 0, 0),
    ("window closed during a call", "sim", ["--delay=300", "--rate=0"], (3, "close", 0), [], 0, 0),
    ("window closed while the engine starts", "slow", [], (0, "close-activating"), [], 0, None),
    ("SIGTERM during a hung call", "sim", ["--delay=300", "--rate=0"], (3, "term"), [], 0, 0),
]
SIGNAL_SECONDS = 3  # a signal or a close during a call ends the monitor well before its timeout
RECORD_FIELDS = 36

ROW_SECONDS = 12  # a row that has not ended by then fails, unless it is to keep running
RUNNING_SECONDS = 2


def bus_call(method, *arguments):
    return subprocess.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus",
                           "--object-path", "/org/freedesktop/DBus", "--method",
                           "org.freedesktop.DBus." + method, *arguments],
                          capture_output=True, text=True, timeout=10).stdout


def engine_running():
    return "true" in bus_call("NameHasOwner", "ZEB2.OLE")


def live_handles():
    out = subprocess.run(["gdbus", "call", "--session", "--dest", "ZEB2.OLE", "--object-path",
                          "/ZEB2/OLE", "--method", "ZEB2.OLE.Debug.LiveHandles"],
                         capture_output=True, text=True, timeout=10).stdout
    match = re.search(r"\((?:uint32 )?(\d+),?\)", out)
    return int(match.group(1)) if match else None


def start_engine(kind, options):
    path = sim_path if kind == "sim" else contract_path
    engine = subprocess.Popen([path, *options], stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 10
    while not engine_running():
        if time.monotonic() > deadline or engine.poll() is not None:
            raise RuntimeError("the engine did not take its name")
        time.sleep(0.02)
    return engine


def stop(process):
    if process is not None and process.poll() is None:
        process.send_signal(signal.SIGCONT)
        process.kill()
        process.wait()


def wait_for_request(calls, count=1, seconds=30):
    """Returns once the bus has carried `count` more RequestCommands to the engine; fails when
    it has not within `seconds` (dbus-monitor is then ended, so that its read returns)."""
    watchdog = threading.Timer(seconds, calls.terminate)
    watchdog.start()
    try:
        while count > 0:
            line = calls.stdout.readline()
            if not line:
                raise RuntimeError(f"the bus carried no RequestCommand within {seconds} s")
            count -= "member=RequestCommand" in line
    finally:
        watchdog.cancel()


def queries_begun(calls, seconds=10):
    """The CreateCommands the bus carried from now until the end of `calls`, which is stopped
    here: call once the monitor has ended, and so has sent all it ever will. The bus passes on
    what it carried in order, so once dbus-monitor shows a call made after the monitor's end,
    it has shown all of the monitor's."""
    watchdog = threading.Timer(seconds, calls.terminate)
    watchdog.start()
    begun = 0
    try:
        bus_call("GetId")
        while True:
            line = calls.stdout.readline()
            if not line:
                raise RuntimeError(f"dbus-monitor did not show the bus's GetId within {seconds} s")
            if "member=GetId" in line:
                break
            begun += "member=CreateCommand" in line
    finally:
        watchdog.cancel()
        calls.terminate()
        calls.communicate(timeout=10)
    return begun


def close_window(monitor):
    """Asks the window manager to close the monitor's window, as its close button does. The
    window must be one the window manager manages (in _NET_CLIENT_LIST): a close asked for a
    window it has not taken on yet is ignored."""
    from Xlib import X, display as xdisplay, protocol
    x = xdisplay.Display()
    root = x.screen().root
    clients = x.intern_atom("_NET_CLIENT_LIST")
    deadline = time.monotonic() + 10
    window = None
    while window is None:
        if time.monotonic() > deadline or monitor.poll() is not None:
            raise RuntimeError("the window manager did not take on the monitor's window")
        listed = root.get_full_property(clients, X.AnyPropertyType)
        for wid in (listed.value if listed else []):
            candidate = x.create_resource_object("window", wid)
            if candidate.get_wm_name() == "Tavrel Monitor":
                window = candidate
        time.sleep(0.05)
    event = protocol.event.ClientMessage(window=window,
                                         client_type=x.intern_atom("_NET_CLOSE_WINDOW"),
                                         data=(32, [X.CurrentTime, 2, 0, 0, 0]))
    root.send_event(event, event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
    # A round trip, so that the server has taken the request before the connection closes:
    # closed right after a flush, the connection at times took the request with it, and neither
    # the window manager nor a listener on the root window ever saw it.
    x.sync()
    x.close()


def record_problems(path):
    with open(path, "rb") as record:
        text = record.read().decode("utf-8", "replace")
    rows = text.split("\r\n")
    if len(rows) < 2 or rows[-1] != "":
        return ["the record does not end on a whole row"]
    if any(row.count(",") != RECORD_FIELDS - 1 for row in rows[:-1]):
        return ["the record holds a row that is not whole"]
    return []


def wait_for_activation(calls, seconds=30):
    """Returns once the bus has been asked to start ZEB2.OLE; fails when it has not within
    `seconds`."""
    watchdog = threading.Timer(seconds, calls.terminate)
    watchdog.start()
    try:
        while True:
            line = calls.stdout.readline()
            if not line:
                raise RuntimeError(f"the bus was not asked to start the engine within {seconds} s")
            if "member=StartServiceByName" in line:
                return
    finally:
        watchdog.cancel()


def run_row(what, kind, options, action, boxes, ending, handles):
    """Returns a list of what went wrong; empty when the row held."""
    engine = start_engine(kind, options) if kind in ("sim", "contract") else None
    # The engine's RequestCommand calls as the bus sees them, for a stop that lands in one.
    calls = None
    if action and action[1] in ("stop", "close", "term", "close-activating"):
        member = ",member='RequestCommand'" if action[1] == "stop" else ""
        rules = ["type='method_call',interface='ZEB2.OLE'" + member,
                 "type='method_call',member='GetId'"]
        if action[1] == "close-activating":
            rules.append("type='method_call',member='StartServiceByName'")
        calls = subprocess.Popen(["dbus-monitor", "--session", *rules],
                                 stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    if action and action[1] in ("close", "close-activating"):
        del env["QT_QPA_PLATFORM"]  # on the session's X server, where a window can be closed
    # A file, not a pipe: a box's line can be 64 KiB, more than a pipe holds unread.
    errors = tempfile.TemporaryFile()
    record = tempfile.NamedTemporaryFile(suffix=".csv", delete=False)
    record.close()
    os.remove(record.name)
    options = ["--record", record.name] if action and action[1] == "term" else []
    monitor = subprocess.Popen([monitor_path, "--start", *options], stdout=subprocess.DEVNULL,
                               stderr=errors, env=env)
    problems = []
    try:
        started = time.monotonic()
        limit = RUNNING_SECONDS if ending == RUNNING else ROW_SECONDS
        acted = False
        if action and action[1] in ("close", "term", "close-activating"):
            acted = True
            if action[1] == "close-activating":
                wait_for_activation(calls)
            else:
                wait_for_request(calls, action[0])
            if action[1] == "close":
                time.sleep(action[2])
            if action[1] == "term":
                engine.send_signal(signal.SIGSTOP)
                time.sleep(0.3)
                monitor.send_signal(signal.SIGTERM)
            else:
                close_window(monitor)
            try:
                monitor.wait(SIGNAL_SECONDS)
            except subprocess.TimeoutExpired:
                problems.append(f"still running {SIGNAL_SECONDS} s after "
                                + ("SIGTERM" if action[1] == "term" else "the close"))
            if engine:
                engine.send_signal(signal.SIGCONT)
            if action[1] in ("close", "close-activating"):
                begun = queries_begun(calls)
                if begun:
                    problems.append(f"{begun} queries began after the close was accepted")
            else:
                problems += record_problems(record.name)
        while monitor.poll() is None and time.monotonic() - started < limit:
            if action and not acted and time.monotonic() - started >= action[0]:
                acted = True
                if action[1] == "stop":
                    wait_for_request(calls)
                engine.send_signal(signal.SIGKILL if action[1] == "kill" else signal.SIGSTOP)
                if action[1] == "stop":
                    threshold = time.monotonic() + 6  # past the monitor's 5 s timeout
                    while monitor.poll() is None and time.monotonic() < threshold:
                        time.sleep(0.05)
                    engine.send_signal(signal.SIGCONT)
            time.sleep(0.02)
        status = monitor.poll()
        if status is None:
            monitor.terminate()
            monitor.wait(10)
            status = RUNNING
        errors.seek(0)
        lines = errors.read().decode("utf-8", "replace").splitlines()
        shown = [line[len("tavrel-monitor: "):] for line in lines
                 if line.startswith("tavrel-monitor: ")]
        if status != ending:
            problems.append(f"ended {status}, expected {ending}")
        if ending == RUNNING:
            shown = shown[:len(boxes)]
        if not re.fullmatch("\n".join(boxes), "\n".join(shown)):
            problems.append("boxes " + repr([text[:120] for text in shown]) +
                            ", expected " + repr(boxes))
        if any(len(line.encode()) > 64 * 1024 for line in lines):
            problems.append("a line on stderr is longer than 64 KiB")
        if handles is not None:
            deadline = time.monotonic() + 2
            left = live_handles()
            while left != handles and time.monotonic() < deadline:
                time.sleep(0.05)
                left = live_handles()
            if left != handles:
                problems.append(f"{left} live handles left in the engine, expected {handles}")
    finally:
        stop(monitor)
        stop(engine)
        stop(calls)
        if os.path.exists(record.name):
            os.remove(record.name)
        deadline = time.monotonic() + 10
        while engine_running():
            if time.monotonic() > deadline:
                raise RuntimeError("the engine kept its name 10 s after it was stopped")
            time.sleep(0.02)
    return problems


def row_name(row):
    """A row's name as ctest and the command line know it: its words joined by "_"."""
    return re.sub(r"[^A-Za-z0-9]+", "_", row[0]).strip("_")


if sys.argv[1:] == ["--list"]:
    print(";".join(row_name(row) for row in ROWS))  # a CMake list
    sys.exit(0)
monitor_path, sim_path, contract_path = sys.argv[1:4]
chosen = ROWS
times = 1
if len(sys.argv) > 4:
    chosen = [row for row in ROWS if row_name(row) == sys.argv[4]]
    if not chosen:
        sys.exit(f"no row named {sys.argv[4]}")
    times = int(sys.argv[5]) if len(sys.argv) > 5 else 1
failed = 0
runs = 0
for row in chosen:
    for _ in range(times):
        problems = run_row(*row)
        print(("FAIL: " if problems else "ok:   ") + row[0], flush=True)
        for problem in problems:
            print("      " + problem, flush=True)
        failed += bool(problems)
        runs += 1
print(f"{runs - failed} passed, {failed} failed")
sys.exit(1 if failed else 0)
