"""The private bus for Python tests and benchmarks: the configuration of private_bus.conf.in
beside this file, filled in, and a dbus-daemon started on it.

    sys.path.insert(0, <the repository>/tests/support); import private_bus
    daemon, address = private_bus.start(folder, "unix:path=" + socket, services=folder)
"""
import os
import select
import subprocess
import time
from xml.sax.saxutils import escape

TEMPLATE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "private_bus.conf.in")
START_SECONDS = 15  # how long a daemon may take to say its address


def config(listen, auth=None, services=None):
    """The configuration text: listening on `listen`, with only the mechanism `auth` (None: the
    daemon's own), activating from the folder `services` (None: nothing)."""
    with open(TEMPLATE, encoding="utf-8") as template:
        text = template.read()
    return (text.replace("@LISTEN@", escape(listen))
            .replace("@AUTH@", f"<auth>{escape(auth)}</auth>" if auth else "")
            .replace("@SERVICEDIR@", f"<servicedir>{escape(services)}</servicedir>"
                     if services else ""))


def write_config(path, listen, auth=None, services=None):
    """Writes config(listen, auth, services) to `path`, readable by every user."""
    with open(path, "w", encoding="utf-8") as out:
        out.write(config(listen, auth, services))
    os.chmod(path, 0o644)


def start(folder, listen, auth=None, services=None, env=None, stderr=subprocess.DEVNULL,
          name="bus"):
    """Writes the configuration to `folder`/`name`.conf and starts a dbus-daemon on it, with the
    environment `env` (None: this process's), which is all that a server it activates gets.
    Returns the daemon's process and the address it listens on (with the port the system chose,
    for a TCP address with port=0). The caller stops the daemon."""
    path = os.path.join(folder, f"{name}.conf")
    write_config(path, listen, auth, services)
    daemon = subprocess.Popen(["dbus-daemon", "--nofork", "--nopidfile", "--print-address",
                               "--config-file=" + path],
                              stdout=subprocess.PIPE, stderr=stderr, env=env, text=True)
    # The daemon prints its address once it listens.
    ready, _, _ = select.select([daemon.stdout], [], [], START_SECONDS)
    address = daemon.stdout.readline().strip() if ready else ""
    if not address:
        daemon.kill()
        daemon.wait()
        daemon.stdout.close()
        raise RuntimeError(f"dbus-daemon did not give its address within {START_SECONDS} s "
                           f"(listening on {listen})")
    return daemon, address


def engine_owned(address):
    """Whether ZEB2.OLE has an owner on the bus at `address`."""
    return "true" in subprocess.run(
        ["gdbus", "call", "--address", address, "--dest", "org.freedesktop.DBus",
         "--object-path", "/org/freedesktop/DBus", "--method",
         "org.freedesktop.DBus.NameHasOwner", "ZEB2.OLE"],
        capture_output=True, text=True, timeout=10).stdout


def wait_for_engine(address, engine, seconds=10):
    """True once ZEB2.OLE is owned on the bus; False when `engine` ends or time runs out."""
    deadline = time.monotonic() + seconds
    while not engine_owned(address):
        if time.monotonic() > deadline or engine.poll() is not None:
            return False
        time.sleep(0.05)
    return True
