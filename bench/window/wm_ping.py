"""Timing a window's answers to the window manager's _NET_WM_PING, as the window benchmarks
do: a ping goes to each window every PING_INTERVAL, and each answer, which the window sends
back to the root window, is timed. A ping still unanswered at the end counts with the time up
to the end. Needs python3-xlib."""
import select
import time

from Xlib import X, display as xdisplay, protocol

PING_INTERVAL = 0.1


class PingTimer:
    def __init__(self):
        self.x = xdisplay.Display()
        self.root = self.x.screen().root
        # The answer is sent to the root window with a notify mask and SubstructureRedirect;
        # openbox holds the redirect, and any number of clients may select either notify mask.
        # Qt's xcb plugin answers with StructureNotify, the EWMH text says SubstructureNotify:
        # take both.
        self.root.change_attributes(event_mask=X.SubstructureNotifyMask | X.StructureNotifyMask)
        self.WM_PROTOCOLS = self.x.intern_atom("WM_PROTOCOLS")
        self.NET_WM_PING = self.x.intern_atom("_NET_WM_PING")
        self.errors = []
        self.x.set_error_handler(lambda err, request: self.errors.append(err))

    def window(self, window_id):
        return self.x.create_resource_object("window", int(window_id))

    def takes_part(self, window):
        return self.NET_WM_PING in (window.get_wm_protocols() or [])

    def ping(self, window, stamp):
        event = protocol.event.ClientMessage(
            window=window, client_type=self.WM_PROTOCOLS,
            data=(32, [self.NET_WM_PING, stamp, window.id, 0, 0]))
        window.send_event(event, event_mask=X.NoEventMask)
        self.x.flush()

    def answers(self):
        """The (timestamp, window id) of the ping answers that have arrived, without waiting."""
        stamps = []
        while self.x.pending_events():
            event = self.x.next_event()
            if (event.type == X.ClientMessage and event.client_type == self.WM_PROTOCOLS
                    and event.window.id == self.root.id):
                data = event.data[1]
                if data[0] == self.NET_WM_PING:
                    stamps.append((data[1], data[2]))
        return stamps

    def measure(self, windows, seconds, alive, actions=()):
        """Pings each of `windows` every PING_INTERVAL for `seconds`, while alive() holds;
        `actions` are (seconds after start, callable). Returns (answer times in s by window id,
        pings sent to each, seconds measured, whether alive() stopped holding)."""
        sent = {}  # (window id, stamp) -> time sent
        times = {window.id: [] for window in windows}
        stamp = 0
        actions = sorted(actions, key=lambda a: a[0])
        started = time.monotonic()
        next_ping = started
        end = started + seconds
        ended = False

        def collect(at):
            for answered, window_id in self.answers():
                if (window_id, answered) in sent:
                    times[window_id].append(at - sent.pop((window_id, answered)))

        while True:
            now = time.monotonic()
            if now >= end:
                break
            if not alive():
                ended = True
                break
            while actions and now >= started + actions[0][0]:
                actions.pop(0)[1]()
            if now >= next_ping:
                stamp += 1
                for window in windows:
                    self.ping(window, stamp)
                    sent[(window.id, stamp)] = time.monotonic()
                next_ping += PING_INTERVAL
            wake = min([next_ping, end] + [started + a[0] for a in actions])
            timeout = max(0.0, wake - time.monotonic())
            if not self.x.pending_events():
                select.select([self.x.fileno()], [], [], timeout)
            collect(time.monotonic())
        finish = time.monotonic()
        collect(finish)
        for (window_id, _), at in sent.items():  # unanswered: counted up to the end
            times[window_id].append(finish - at)
        return times, stamp, finish - started, ended
