#!/usr/bin/python3
"""A window manager slow to start, as openbox is with a cold font cache. It takes the window
manager's place at once (the WM_S0 selection and SubstructureRedirect on the root window) and
sets _NET_SUPPORTING_WM_CHECK, then handles nothing for a while: a window mapped meanwhile is
never mapped, since its map request goes to this process and is lost with it. Then it becomes
openbox, with the arguments it was given (--sm-disable, --startup CMD).

Usage: slow_window_manager.py [openbox arguments...]
Environment: TAVREL_SLOW_WM_SECONDS, how long it handles nothing (5)."""
import os
import sys
import time

from Xlib import X, Xatom, display

seconds = float(os.environ.get("TAVREL_SLOW_WM_SECONDS", "5"))
connection = display.Display()
screen = connection.screen()
root = screen.root
check = root.create_window(-1, -1, 1, 1, 0, X.CopyFromParent, X.InputOnly, X.CopyFromParent)
check.set_selection_owner(connection.intern_atom("WM_S%d" % connection.get_default_screen()),
                          X.CurrentTime)
root.change_attributes(event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
supporting = connection.intern_atom("_NET_SUPPORTING_WM_CHECK")
for window in (root, check):
    window.change_property(supporting, Xatom.WINDOW, 32, [check.id])
check.change_property(connection.intern_atom("_NET_WM_NAME"),
                      connection.intern_atom("UTF8_STRING"), 8, b"slow window manager")
connection.sync()
time.sleep(seconds)
connection.close()
os.execvp("openbox", ["openbox", *sys.argv[1:]])
