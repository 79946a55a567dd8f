#!/usr/bin/python3
"""Prints the accessibility tree of Tavrel Monitor as AT-SPI shows it: role, name, description
and states of every object, and for a table its size and the texts of its heading row and of
one more row. With --press NAME it first presses that button through AT-SPI and waits for the
readings. Run it inside the monitor's session, with the AT-SPI bus running."""
import argparse
import sys
import time

import pyatspi

STATES = ("focusable", "focused", "selectable", "selected", "checked", "sensitive")


def find_app(deadline):
    while time.monotonic() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is not None and app.name in ("TavrelMonitor", "tavrel-monitor"):
                return app
        time.sleep(0.2)
    return None


def states(obj):
    state = obj.getState()
    return [name for name in STATES if state.contains(getattr(pyatspi, "STATE_" + name.upper()))]


def find(obj, predicate):
    if predicate(obj):
        return obj
    for child in obj:
        if child is None:
            continue
        found = find(child, predicate)
        if found is not None:
            return found
    return None


def table_rows(table, rows):
    lines = []
    for row in rows:
        cells = []
        for column in range(table.nColumns):
            cell = table.getAccessibleAt(row, column)
            if cell is None:
                cells.append("<none>")
            else:
                cells.append("%s %r [%s]" % (cell.getRoleName(), cell.name, " ".join(states(cell))))
        lines.append("row %d: %s" % (row, ", ".join(cells)))
    return lines


def dump(obj, depth, row):
    role = obj.getRoleName()
    text = "%s%s %r" % ("  " * depth, role, obj.name)
    if obj.description:
        text += " description=%r" % obj.description
    text += " [%s]" % " ".join(states(obj))
    print(text)
    try:
        table = obj.queryTable()
    except NotImplementedError:
        table = None
    if table is not None:
        print("%s  table %d x %d, %d children" % ("  " * depth, table.nRows, table.nColumns,
                                                  obj.childCount))
        headers = [table.getColumnHeader(c) for c in range(table.nColumns)]
        print("%s  column headers: %s" % ("  " * depth, ", ".join(
            "<none>" if h is None else "%s %r" % (h.getRoleName(), h.name) for h in headers)))
        for line in table_rows(table, [0, row, table.nRows - 1] if table.nRows else []):
            print("%s  %s" % ("  " * depth, line))
        return  # the cells themselves are listed above
    for child in obj:
        if child is not None:
            dump(child, depth + 1, row)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--press", help="name of a button to press first")
    parser.add_argument("--wait", type=float, default=3, help="seconds to wait after pressing")
    parser.add_argument("--row", type=int, default=1, help="the table row to print besides row 0")
    args = parser.parse_args()
    app = find_app(time.monotonic() + 20)
    if app is None:
        print("Tavrel Monitor is not on the AT-SPI bus", file=sys.stderr)
        return 1
    if args.press:
        button = find(app, lambda o: o.getRoleName() == "push button" and o.name == args.press)
        if button is None:
            print("no button %r" % args.press, file=sys.stderr)
            return 1
        action = button.queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        action.doAction(names.index("Press") if "Press" in names else 0)
        time.sleep(args.wait)
    dump(app, 0, args.row)
    return 0


if __name__ == "__main__":
    sys.exit(main())
