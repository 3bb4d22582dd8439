#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""What a screen reader finds of Corvane Radio, through the desktop's accessibility bus.

    radio_atspi.py on|off

Walks the radio's accessible tree (at-spi): every control in view has a name, Power is a
toggle button named "Power" (a button that can toggle) whose pressed state says whether the
receiver is on (the first argument), and every stop of the Tab key, pressed round the window with xdotool, is a control
in view. Says what is wrong and ends with 1; ends with 0 when all is right.
"""
import subprocess
import sys
import time

import pyatspi

# The roles a listener operates; each must say what it is for.
CONTROLS = {
    pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_CHECK_BOX,
    pyatspi.ROLE_RADIO_BUTTON, pyatspi.ROLE_COMBO_BOX, pyatspi.ROLE_ENTRY,
    pyatspi.ROLE_PASSWORD_TEXT, pyatspi.ROLE_SPIN_BUTTON, pyatspi.ROLE_SLIDER,
    pyatspi.ROLE_LIST, pyatspi.ROLE_LIST_BOX, pyatspi.ROLE_TREE, pyatspi.ROLE_TREE_TABLE,
    pyatspi.ROLE_TABLE, pyatspi.ROLE_PAGE_TAB_LIST,
}


def radio():
    for _ in range(300):
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is not None and app.name in ("corvane-radio", "Corvane Radio"):
                return app
        time.sleep(0.1)
    sys.exit("radio_atspi: the radio is not on the accessibility bus")


def walk(node, depth=0):
    yield node
    if depth > 40:
        return
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield from walk(child, depth + 1)


def shown(node):
    states = node.getState()
    if not (states.contains(pyatspi.STATE_SHOWING) and states.contains(pyatspi.STATE_VISIBLE)):
        return False
    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return box.width > 0 and box.height > 0


def describe(node):
    return f"{node.getRoleName()} '{node.name}'"


# The view's current row says it is focused even while the focus is elsewhere: a control that
# has the focus comes first.
ITEMS = {pyatspi.ROLE_TABLE_CELL, pyatspi.ROLE_LIST_ITEM, pyatspi.ROLE_TREE_ITEM}


def focused(app):
    found = [n for n in walk(app)
             if n.getState().contains(pyatspi.STATE_FOCUSED) and n.getRole() != pyatspi.ROLE_FRAME]
    controls = [n for n in found if n.getRole() not in ITEMS]
    return (controls or found or [None])[0]


# Qt 6.4's bridge has no toggle-button role: a button that stays down is a push button that
# says it is pressed, as a toggle button is on the web (a button with aria-pressed).
def toggle(node):
    role = node.getRole()
    return role == pyatspi.ROLE_TOGGLE_BUTTON or (
        role == pyatspi.ROLE_PUSH_BUTTON and "toggle" in [
            node.queryAction().getName(i).lower() for i in range(node.queryAction().nActions)])


def main():
    want_on = sys.argv[1] == "on"
    app = radio()
    problems = []
    nodes = list(walk(app))
    power = [n for n in nodes if n.name == "Power" and shown(n)]
    if not power:
        problems.append("no control named Power")
    for p in power:
        if not toggle(p):
            problems.append(f"Power is a {p.getRoleName()}, not a toggle button")
        states = p.getState()
        pressed = states.contains(pyatspi.STATE_CHECKED) or states.contains(pyatspi.STATE_PRESSED)
        if pressed != want_on:
            problems.append(f"Power reads {'pressed' if pressed else 'not pressed'} with the "
                            f"receiver {'on' if want_on else 'off'}")
    for n in nodes:
        if n.getRole() in CONTROLS and shown(n) and not n.name.strip():
            problems.append(f"a {n.getRoleName()} without a name")

    # Round the window with the Tab key: each stop a control in view, until the first again.
    stops = []
    for _ in range(60):
        subprocess.run(["xdotool", "key", "Tab"], check=True)
        node = None
        for _ in range(50):
            time.sleep(0.05)
            node = focused(app)
            if node is not None and (not stops or not node == stops[-1]):
                break
        if node is None:
            problems.append(f"Tab after {describe(stops[-1]) if stops else 'the start'} "
                            "goes to nothing a screen reader sees")
            break
        if stops and node == stops[0]:
            break
        if not shown(node):
            problems.append(f"an invisible Tab stop: {describe(node)} after "
                            f"{describe(stops[-1]) if stops else 'the start'}")
        elif not node.name.strip() and node.getRole() not in ITEMS:
            problems.append(f"a Tab stop without a name: {describe(node)}")
        stops.append(node)
    print("radio_atspi: Tab stops: " + ", ".join(describe(n) for n in stops))
    for p in problems:
        print("radio_atspi: " + p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
