"""What the window benchmarks ask the session bus about the engine."""
import subprocess


def engine_owned():
    """Whether ZEB2.OLE has an owner on the session bus."""
    out = subprocess.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus",
                          "--object-path", "/org/freedesktop/DBus", "--method",
                          "org.freedesktop.DBus.NameHasOwner", "ZEB2.OLE"],
                         capture_output=True, text=True).stdout
    return "true" in out
