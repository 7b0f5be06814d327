"""Counts what a screen reader finds in a program: its accessible objects, by role, and
the actions they offer. Each program runs on an X server and buses of this script's own.
GTK 2 programs publish themselves only with the modules a desktop would load for them,
so every program is started with GTK_MODULES=gail:atk-bridge.

    /usr/bin/python3 tests/accessibility/count_objects.py build/atomarium gperiodic
"""

import collections
import os
import sys
import warnings

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import atspi_session as session  # noqa: E402

session.run_isolated()
warnings.simplefilter("ignore", DeprecationWarning)
warnings.simplefilter("ignore", ImportWarning)


def settled_count(app):
    """The number of objects once two readings a second apart agree (a program may
    still be building its tree when it first appears)."""
    import time
    last = -1
    while True:
        count = sum(1 for _ in session.walk(app))
        if count == last and count > 1:
            return count
        last = count
        time.sleep(1.0)


def count(argv, xvfb):
    program = session.Program(argv, xvfb.name, {"GTK_MODULES": "gail:atk-bridge"})
    try:
        app = session.wait_until(lambda: session.application_of(program.pid), timeout=30,
                                 what=argv[0] + " on the desktop")
        total = settled_count(app)
        roles = collections.Counter()
        actions = collections.Counter()
        for node in session.walk(app):
            roles[node.getRoleName()] += 1
            try:
                action = node.queryAction()
            except NotImplementedError:
                continue
            names = ",".join(action.getName(i) for i in range(action.nActions))
            if names:
                actions[node.getRoleName() + ": " + names] += 1
        print(f"{os.path.basename(argv[0])}: {total} accessible objects")
        for role, n in roles.most_common():
            print(f"    {n:4d} {role}")
        for what, n in actions.most_common():
            print(f"    {n:4d} with actions {what}")
    finally:
        program.stop()
        program.close()


def main():
    xvfb = session.Xvfb()
    try:
        session.set_activation_environment({"DISPLAY": xvfb.name})
        session.set_a11y_status(True)
        for program in sys.argv[1:]:
            count([program], xvfb)
    finally:
        xvfb.stop()


if __name__ == "__main__":
    main()
