"""A D-Bus daemon of a test's own, with an engine on it: what the end-to-end tests that need
a bus other than the session's start. Nothing is activated on it; every name may be owned."""
import os
import subprocess
import time

CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>{listen}</listen>
  <auth>{auth}</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


def start_bus(folder, name, listen, auth):
    """Starts dbus-daemon listening on `listen` with the `auth` mechanism, its configuration in
    `folder`. Returns (the daemon, its address); the address is empty when it did not start."""
    config = os.path.join(folder, f"{name}.conf")
    with open(config, "w") as f:
        f.write(CONFIG.format(listen=listen, auth=auth))
    daemon = subprocess.Popen(["dbus-daemon", "--nofork", "--nopidfile", "--print-address",
                               f"--config-file={config}"], stdout=subprocess.PIPE, text=True)
    return daemon, daemon.stdout.readline().strip()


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
