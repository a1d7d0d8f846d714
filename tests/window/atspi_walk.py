#!/usr/bin/python3
"""Reads a running program's windows through AT-SPI, as a screen reader does.

    atspi_walk.py PID

Finds the program with process id PID on the accessibility bus, walks its
main window ("Velmora") and prints one JSON line about it; then, for each
line "dialog" or "next" read from standard input, walks the open dialog and
prints a JSON line about that, five times in all. A walk reads every node's
role, name and states, and every cell of a table or tree by row and column.

Each line: {"walk": "window" or "dialog", "nodes": N, "unnamed": [paths of
interactive nodes without a name], "focused": [names of focused nodes],
"progress": [names of progress bars]}. Exits 0 after the fifth dialog walk,
1 with a message on standard error when something is not found in time.
"""
import json
import sys
import time

import pyatspi

INTERACTIVE = {
    pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_CHECK_BOX,
    pyatspi.ROLE_RADIO_BUTTON, pyatspi.ROLE_COMBO_BOX, pyatspi.ROLE_TEXT,
    pyatspi.ROLE_PASSWORD_TEXT, pyatspi.ROLE_ENTRY, pyatspi.ROLE_SPIN_BUTTON,
    pyatspi.ROLE_PAGE_TAB, pyatspi.ROLE_PROGRESS_BAR, pyatspi.ROLE_LIST,
    pyatspi.ROLE_TREE, pyatspi.ROLE_TREE_TABLE, pyatspi.ROLE_TABLE,
}
DIALOG_WALKS = 5


def wait_for(find, what, seconds=30):
    """What find() returns once it returns something, polled like QTRY_."""
    deadline = time.monotonic() + seconds
    while True:
        found = find()
        if found:
            return found
        if time.monotonic() > deadline:
            sys.exit(f"atspi_walk: no {what} after {seconds} s")
        time.sleep(0.05)


def application(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:  # an application that went away meanwhile
            pass
    return None


def child_with(node, role, name=None):
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None and child.getRole() == role and name in (None, child.name):
            return child
    return None


def walk(node, path, out, depth=0):
    if node is None or depth > 40:
        return
    role = node.getRole()
    name = node.name or ""
    here = f"{path} > {node.getRoleName()} '{name}'" if path else f"{node.getRoleName()} '{name}'"
    states = node.getState()
    out["nodes"] += 1
    if role in INTERACTIVE and not name.strip():
        out["unnamed"].append(here)
    if states.contains(pyatspi.STATE_FOCUSED):
        out["focused"].append(name)
    if role == pyatspi.ROLE_PROGRESS_BAR:
        out["progress"].append(name)
    try:
        table = node.queryTable()
    except NotImplementedError:
        table = None
    if table is not None:
        for r in range(table.nRows):
            for c in range(table.nColumns):
                cell = table.getAccessibleAt(r, c)
                if cell is not None:
                    cell.name
                    cell.getState()
    for i in range(node.childCount):
        walk(node.getChildAtIndex(i), here, out, depth + 1)


def report(kind, node):
    out = {"walk": kind, "nodes": 0, "unnamed": [], "focused": [], "progress": []}
    walk(node, "", out)
    print(json.dumps(out), flush=True)


def main():
    pid = int(sys.argv[1])
    app = wait_for(lambda: application(pid), "application")
    window = wait_for(lambda: child_with(app, pyatspi.ROLE_FRAME, "Velmora"), "main window")
    # The window is read once it has the focus somewhere.
    wait_for(lambda: pyatspi.findDescendant(
        window, lambda n: n.getState().contains(pyatspi.STATE_FOCUSED)), "focus in the window")
    report("window", window)
    for _ in range(DIALOG_WALKS):
        if sys.stdin.readline().strip() not in ("dialog", "next"):
            sys.exit("atspi_walk: the test ended early")
        dialog = wait_for(lambda: child_with(app, pyatspi.ROLE_DIALOG), "dialog")
        report("dialog", dialog)


if __name__ == "__main__":
    main()
