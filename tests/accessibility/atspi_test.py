"""The program as a screen reader sees it: the real program on an X server and buses of
the test's own, its accessible tree read and acted on through AT-SPI (pyatspi)."""

import os
import subprocess
import sys
import unittest
import warnings

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import atspi_session as session  # noqa: E402

session.run_isolated()
# pyatspi's own use of deprecated calls is no concern of these tests.
warnings.simplefilter("ignore", DeprecationWarning)
warnings.simplefilter("ignore", ImportWarning)

PROGRAM = os.environ.get("ATOMARIUM_PATH", "atomarium")
PAGES = ["General", "Physical", "Thermodynamical", "Electronic", "Nuclear"]


def start_program(test, display):
    """The program, ended at the test's end; a sanitizer report or an unclean exit fails
    the test."""
    program = session.Program([PROGRAM], display)

    def stop():
        status = program.stop()
        output = program.output()
        program.close()
        test.assertNotIn("Sanitizer", output, output)
        test.assertEqual(status, 0, output)
    test.addCleanup(stop)
    return program


def has_state(node, state):
    return node.getState().contains(state)


class Desktop:
    """One X server and accessibility bus for the whole run."""
    xvfb = None

    @classmethod
    def up(cls):
        if cls.xvfb is None:
            cls.xvfb = session.Xvfb()
            session.set_activation_environment({"DISPLAY": cls.xvfb.name})
        return cls.xvfb

    @classmethod
    def down(cls):
        if cls.xvfb is not None:
            cls.xvfb.stop()
            cls.xvfb = None


def tearDownModule():
    Desktop.down()


class PublishedProgram(unittest.TestCase):
    def setUp(self):
        xvfb = Desktop.up()
        session.set_a11y_status(True)
        global pyatspi
        import pyatspi
        self.events = []
        self.listening = []
        self.program = start_program(self, xvfb.name)
        self.app = session.wait_until(lambda: session.application_of(self.program.pid),
                                      what="the program on the desktop")
        self.frame = session.wait_until(lambda: self.find_in(self.app, "frame", "Atomarium"),
                                        what="the main window")
        session.wait_until(lambda: self.button("He") is not None, what="the element buttons")

    def tearDown(self):
        for kind in self.listening:
            pyatspi.Registry.deregisterEventListener(self.record, kind)

    def listen(self, *kinds):
        for kind in kinds:
            pyatspi.Registry.registerEventListener(self.record, kind)
            self.listening.append(kind)

    def record(self, event):
        self.events.append((event.type, event.source, event.detail1, event.any_data))

    def find_in(self, root, role, name=None):
        for node in session.walk(root):
            if session.is_a(node, role, name):
                return node
        return None

    def all_in(self, root, role):
        return [n for n in session.walk(root) if session.is_a(n, role)]

    def button(self, label):
        return self.find_in(self.frame, "push button", label)

    def entry(self, label):
        return self.find_in(self.frame, "entry", label)

    def text_of(self, node):
        return node.queryText().getText(0, -1)

    def test_tree_has_roles_names_states_and_places(self):
        self.assertEqual(self.app.name, "Atomarium")
        buttons = self.all_in(self.frame, "push button")
        self.assertEqual(len(buttons), 113)  # 112 elements and About
        names = [b.name for b in buttons]
        for label in ["H", "He", "Lu", "Lr", "About"]:
            self.assertIn(label, names)
        for b in buttons:
            action = b.queryAction()
            self.assertEqual([action.getName(i) for i in range(action.nActions)], ["click"])
            self.assertTrue(has_state(b, pyatspi.STATE_SHOWING), b.name)

        for label in ["Elements", "Atomic Data"]:
            self.assertIsNotNone(self.find_in(self.frame, "panel", label), label)

        tabs = self.find_in(self.frame, "page tab list")
        self.assertEqual([tabs.getChildAtIndex(i).name for i in range(tabs.childCount)], PAGES)
        selected = [t.name for t in self.all_in(tabs, "page tab")
                    if has_state(t, pyatspi.STATE_SELECTED)]
        self.assertEqual(selected, ["General"])

        # The shown page's fields stand under its tab, named by their labels.
        general = tabs.getChildAtIndex(0)
        for label in ["symbol:", "number:", "name:", "latin name:", "elementary group:"]:
            entry = self.find_in(general, "entry", label)
            self.assertIsNotNone(entry, label)
        self.assertEqual(self.text_of(self.entry("name:")), "trivial name")
        self.assertEqual(self.text_of(self.entry("symbol:")), "")

        # Places on the screen: the window holds the table, "H" left of "He" on one row.
        frame = self.frame.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        self.assertGreater(frame.width, 700)
        h = self.button("H").queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        he = self.button("He").queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        self.assertEqual(h.y, he.y)
        self.assertLess(h.x + h.width, he.x)
        for box in (h, he):
            self.assertGreater(box.width, 0)
            self.assertTrue(frame.x <= box.x and box.x + box.width <= frame.x + frame.width)
            self.assertTrue(frame.y <= box.y and box.y + box.height <= frame.y + frame.height)

    def test_places_follow_the_window_when_it_moves(self):
        he = self.button("He").queryComponent()
        before = he.getExtents(pyatspi.DESKTOP_COORDS)
        frame = self.frame.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        env = dict(os.environ, DISPLAY=Desktop.xvfb.name)
        window = subprocess.check_output(["xdotool", "search", "--name", "^Atomarium$"],
                                         env=env).split()[0]
        subprocess.check_call(["xdotool", "windowmove", window, "100", "120"], env=env)
        session.wait_until(lambda: self.frame.queryComponent().getExtents(
            pyatspi.DESKTOP_COORDS).x == 100, what="the window's new place")
        after = he.getExtents(pyatspi.DESKTOP_COORDS)
        self.assertEqual((after.x - before.x, after.y - before.y),
                         (100 - frame.x, 120 - frame.y))
        self.assertEqual((after.width, after.height), (before.width, before.height))

    def test_click_on_he_fills_the_fields_and_they_announce_it(self):
        self.listen("object:text-changed")
        shown = self.all_in(self.find_in(self.frame, "page tab", "General"), "entry")
        shown += self.all_in(self.find_in(self.frame, "page tab", "General"), "text")
        before = {id(n): self.text_of(n) for n in shown}
        self.assertTrue(self.button("He").queryAction().doAction(0))

        session.wait_until(lambda: self.text_of(self.entry("name:")) == "Helium",
                           what="the name field to show Helium")
        expected = {"symbol:": "He", "number:": "2", "name:": "Helium", "latin name:": "Helium",
                    "elementary group:": "Noble Gases"}
        for label, text in expected.items():
            self.assertEqual(self.text_of(self.entry(label)), text, label)
        area = self.find_in(self.frame, "text")
        self.assertTrue(self.text_of(area).startswith("Helium is one of the so-called noble"))

        changed = [n for n in shown if self.text_of(n) != before[id(n)]]
        self.assertGreaterEqual(len(changed), 6)

        def announced():
            sources = [source for kind, source, *_ in self.events
                       if kind.startswith("object:text-changed:insert")]
            return all(any(s == n for s in sources) for n in changed)
        session.wait_until(announced, what="every changed field to announce its text")
        inserted = [data for kind, source, _, data in self.events
                    if kind.startswith("object:text-changed:insert") and source == self.entry("name:")]
        self.assertIn("Helium", inserted)

    def test_click_on_a_page_tab_selects_it(self):
        self.listen("object:state-changed:selected")
        physical = self.find_in(self.frame, "page tab", "Physical")
        self.assertFalse(has_state(physical, pyatspi.STATE_SELECTED))
        self.assertTrue(physical.queryAction().doAction(0))
        session.wait_until(lambda: any(kind == "object:state-changed:selected" and source == physical
                                       and detail == 1 for kind, source, detail, _ in self.events),
                           what="the tab to announce its selection")
        self.assertTrue(has_state(physical, pyatspi.STATE_SELECTED))
        general = self.find_in(self.frame, "page tab", "General")
        self.assertFalse(has_state(general, pyatspi.STATE_SELECTED))
        # The page shown now stands under the selected tab, the old one is gone.
        session.wait_until(lambda: physical.childCount > 0 and general.childCount == 0,
                           what="the pages to change places")

    def test_about_opens_an_alert_with_its_text_and_thanks_answers_it(self):
        self.listen("window:create", "window:destroy", "window:activate", "window:deactivate")
        self.assertTrue(self.button("About").queryAction().doAction(0))
        alert = session.wait_until(lambda: self.find_in(self.app, "alert"), what="the alert")
        session.wait_until(lambda: any(kind == "window:create" and source == alert
                                       for kind, source, *_ in self.events),
                           what="the alert to be announced")
        self.assertIn("an interactive periodic table", alert.name)
        text = self.find_in(alert, "text")
        self.assertTrue(self.text_of(text).startswith("Atomarium - an interactive periodic table"))
        self.assertTrue(has_state(alert, pyatspi.STATE_MODAL))
        # The alert takes the activation from the main window, which gets it back after.
        session.wait_until(lambda: ("window:activate", alert) in
                           [(kind, source) for kind, source, *_ in self.events],
                           what="the alert's activation")
        session.wait_until(lambda: ("window:deactivate", self.frame) in
                           [(kind, source) for kind, source, *_ in self.events],
                           what="the main window's deactivation")
        self.events.clear()

        thanks = self.find_in(alert, "push button", "Thanks...")
        self.assertTrue(thanks.queryAction().doAction(0))
        session.wait_until(lambda: self.find_in(self.app, "alert") is None,
                           what="the alert to close")
        session.wait_until(lambda: ("window:activate", self.frame) in
                           [(kind, source) for kind, source, *_ in self.events],
                           what="the main window's activation")
        self.assertEqual(self.app.childCount, 1)

    def test_tab_key_moves_the_focus_and_announces_it(self):
        self.listen("object:state-changed:focused")
        session.wait_until(lambda: has_state(self.frame, pyatspi.STATE_ACTIVE),
                           what="the window to be active")
        subprocess.check_call(["xdotool", "key", "Tab"], env=dict(os.environ, DISPLAY=Desktop.xvfb.name))

        def focused():
            for kind, source, detail, _ in self.events:
                if kind == "object:state-changed:focused" and detail == 1:
                    return source
            return None
        first = session.wait_until(focused, what="a focus event")
        self.assertTrue(has_state(first, pyatspi.STATE_FOCUSED))
        self.assertTrue(has_state(first, pyatspi.STATE_FOCUSABLE))
        holders = [n for n in session.walk(self.frame) if has_state(n, pyatspi.STATE_FOCUSED)]
        self.assertEqual(holders, [first])

        # A second Tab moves it on: the first loses it, another gains it.
        self.events.clear()
        subprocess.check_call(["xdotool", "key", "Tab"], env=dict(os.environ, DISPLAY=Desktop.xvfb.name))
        second = session.wait_until(focused, what="a second focus event")
        self.assertNotEqual(second, first)
        session.wait_until(lambda: not has_state(first, pyatspi.STATE_FOCUSED),
                           what="the first to lose the focus")

    def test_text_interface_gives_caret_selection_and_characters(self):
        self.listen("object:text-selection-changed", "object:text-caret-moved")
        entry = self.entry("name:")
        text = entry.queryText()
        self.assertEqual(text.characterCount, len("trivial name"))
        self.assertEqual(text.getNSelections(), 0)
        self.assertTrue(text.setSelection(0, 2, 7))
        session.wait_until(lambda: text.getNSelections() == 1, what="the selection")
        self.assertEqual(text.getSelection(0), (2, 7))
        self.assertEqual(text.caretOffset, 7)
        session.wait_until(lambda: any(kind == "object:text-selection-changed" and source == entry
                                       for kind, source, *_ in self.events),
                           what="the selection to be announced")
        self.assertTrue(text.setCaretOffset(3))
        session.wait_until(lambda: text.caretOffset == 3, what="the caret to move")
        self.assertEqual(text.getNSelections(), 0)

        # Offsets count characters, not bytes: the Nuclear page's units hold "Å".
        self.assertTrue(self.find_in(self.frame, "page tab", "Nuclear").queryAction().doAction(0))
        unit = session.wait_until(lambda: self.find_in(self.frame, "label", "Å (Angstom)"),
                                  what="the Nuclear page's units")
        unit_text = unit.queryText()
        self.assertEqual(unit_text.characterCount, len("Å (Angstom)"))
        self.assertEqual(unit_text.getText(0, 1), "Å")
        self.assertEqual(unit_text.getText(2, 5), "(An")
        self.assertEqual(unit_text.getTextAtOffset(4, pyatspi.TEXT_BOUNDARY_WORD_START),
                         ("Angstom", 3, 10))

    def test_hint_pop_up_is_a_tool_tip_with_its_text(self):
        self.listen("window:create", "window:destroy")
        session.wait_until(lambda: has_state(self.frame, pyatspi.STATE_ACTIVE),
                           what="the window to be active")
        # Rest the pointer on the table's empty row between H and He.
        h = self.button("H").queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        he = self.button("He").queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        x, y = (h.x + h.width + he.x) // 2, h.y + h.height // 2
        env = dict(os.environ, DISPLAY=Desktop.xvfb.name)
        subprocess.check_call(["xdotool", "mousemove", str(x - 5), str(y)], env=env)
        subprocess.check_call(["xdotool", "mousemove", str(x), str(y)], env=env)
        tip = session.wait_until(lambda: self.find_in(self.app, "tool tip"), timeout=30,
                                 what="the hint to show")
        self.assertTrue(tip.name.startswith("Push any elements' button"), tip.name)
        self.assertEqual(self.text_of(self.find_in(tip, "text")), tip.name)
        session.wait_until(lambda: any(kind == "window:create" and source == tip
                                       for kind, source, *_ in self.events),
                           what="the hint to be announced")
        # It goes when its time is up, and leaves the tree with it.
        session.wait_until(lambda: self.find_in(self.app, "tool tip") is None, timeout=30,
                           what="the hint to go")

    def test_grab_focus_focuses_an_entry(self):
        entry = self.entry("name:")
        self.assertTrue(has_state(entry, pyatspi.STATE_EDITABLE))
        self.assertTrue(entry.queryComponent().grabFocus())
        session.wait_until(lambda: has_state(entry, pyatspi.STATE_FOCUSED),
                           what="the entry to take the focus")


class KeyboardUnderWindowManager(unittest.TestCase):
    """The way to helium's Nuclear page by keys alone, as a screen reader follows it,
    under openbox, which manages the shared desktop while these tests run."""
    wm = None

    @classmethod
    def setUpClass(cls):
        cls.wm = session.WindowManager.start(Desktop.up().name)

    @classmethod
    def tearDownClass(cls):
        if cls.wm is not None:
            cls.wm.stop()

    def setUp(self):
        if self.wm is None:
            self.skipTest("openbox is not installed (scripts/setup installs it)")
        self.xvfb = Desktop.up()
        session.set_a11y_status(True)
        global pyatspi
        import pyatspi
        self.events = []
        self.kinds = ["object:state-changed:focused", "object:state-changed:selected"]
        self.program = start_program(self, self.xvfb.name)
        # Listening ends before the program does (cleanups run last first), as in the
        # tests above: the bridge's goodbye then meets no listener being registered.
        for kind in self.kinds:
            pyatspi.Registry.registerEventListener(self.record, kind)
        self.addCleanup(self.deregister)
        self.app = session.wait_until(lambda: session.application_of(self.program.pid),
                                      what="the program on the desktop")
        self.frame = session.wait_until(
            lambda: next((n for n in session.walk(self.app) if session.is_a(n, "frame")), None),
            what="the main window")
        session.wait_until(lambda: has_state(self.frame, pyatspi.STATE_ACTIVE),
                           what="the window manager to activate the window")
        # Keys go where the X server's input focus is, which the window manager gives.
        env = dict(os.environ, DISPLAY=self.xvfb.name)
        session.wait_until(lambda: subprocess.run(
            ["xdotool", "getwindowfocus", "getwindowname"], env=env, capture_output=True,
            text=True).stdout.strip() == "Atomarium", what="the window to have the input focus")

    def deregister(self):
        for kind in self.kinds:
            pyatspi.Registry.deregisterEventListener(self.record, kind)

    def record(self, event):
        if event.detail1 == 1:
            self.events.append((event.type, event.source))

    def announced(self, kind, role, name):
        """The object of that role and name that has announced `kind` since the last
        key."""
        for k, source in self.events:
            if k == kind and session.is_a(source, role, name):
                return source
        return None

    def test_heliums_nuclear_page_in_seven_keys_each_announced(self):
        env = dict(os.environ, DISPLAY=self.xvfb.name)
        # The keys of each step, and what a reader must say after it: the object that
        # takes the focus. "h" and "e" are typed as one word, as a user types a symbol:
        # letters more than a second apart would start a new one.
        steps = [(["h", "e"], "push button", "He"), (["space"], None, None)]
        steps += [(["ctrl+Next"], "page tab", page) for page in PAGES[1:]]
        self.assertEqual(sum(len(keys) for keys, *_ in steps), 7)
        for keys, role, name in steps:
            self.events.clear()
            subprocess.check_call(["xdotool", "key"] + keys, env=env)
            if role is None:
                name_field = next(n for n in session.walk(self.frame) if session.is_a(n, "entry", "name:"))
                session.wait_until(lambda: name_field.queryText().getText(0, -1) == "Helium",
                                   what="the pushed button to fill the fields")
                continue
            focused = session.wait_until(
                lambda: self.announced("object:state-changed:focused", role, name),
                what="%s %s to announce the focus" % (role, name))
            self.assertTrue(has_state(focused, pyatspi.STATE_FOCUSED), name)
            if role == "push button":
                self.assertEqual(focused.description, "Helium, element 2")
            else:
                session.wait_until(
                    lambda: self.announced("object:state-changed:selected", role, name),
                    what="the %s tab to announce its selection" % name)
        nuclear = next(n for n in session.walk(self.frame) if session.is_a(n, "page tab", "Nuclear"))
        radius = session.wait_until(
            lambda: next((n for n in session.walk(nuclear) if session.is_a(n, "entry", "atomic radius:")), None),
            what="the Nuclear page's fields")
        self.assertEqual(radius.queryText().getText(0, -1), "0.49")
        self.assertEqual(radius.description, "Å (Angstom)")

    def navigation_blue_in(self, box):
        """How many pixels of the keyboard navigation's blue the X screen shows in `box`
        (desktop coordinates)."""
        env = dict(os.environ, DISPLAY=self.xvfb.name)
        x, y = max(box.x, 0), max(box.y, 0)
        width, height = box.width - (x - box.x), box.height - (y - box.y)
        if width <= 0 or height <= 0:
            return 0
        raw = subprocess.run(["import", "-window", "root", "-crop", "%dx%d+%d+%d" % (width, height, x, y),
                              "-depth", "8", "rgb:-"], env=env, capture_output=True, check=True).stdout
        return sum(1 for i in range(0, len(raw) - 2, 3) if raw[i:i + 3] == b"\x00\x00\xe5")

    def test_first_thirty_tab_stops_are_announced_and_marked(self):
        env = dict(os.environ, DISPLAY=self.xvfb.name)
        seen = []
        for stop in range(1, 31):
            self.events.clear()
            subprocess.check_call(["xdotool", "key", "Tab"], env=env)
            focused = session.wait_until(
                lambda: next((s for k, s in self.events if k == "object:state-changed:focused"), None),
                what="Tab stop %d to announce the focus" % stop)
            # A scroll view gives the focus to its text and shows it on its border.
            shown = focused.parent if session.is_a(focused, "text") else focused
            box = shown.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            session.wait_until(lambda: self.navigation_blue_in(box) >= 4,
                               what="Tab stop %d (%s %s) to show the focus" % (
                                   stop, focused.getRoleName(), focused.name))
            seen.append(focused)
        self.assertEqual(len(set(seen)), 30)


class SilentProgram(unittest.TestCase):
    def test_nothing_is_published_and_no_thread_stays_while_nobody_listens(self):
        from gi.repository import Gio
        xvfb = Desktop.up()
        session.set_a11y_status(False)
        import pyatspi  # noqa: F401
        # The program asks the session bus once: a connection comes and goes.
        bus = session.session_bus()
        names = {"came": set(), "went": set()}

        def owner_changed(_c, _s, _p, _i, _m, args):
            name, old, new = args.unpack()
            if name.startswith(":"):
                if new:
                    names["came"].add(name)
                elif old:
                    names["went"].add(name)
        subscription = bus.signal_subscribe("org.freedesktop.DBus", "org.freedesktop.DBus",
                                            "NameOwnerChanged", "/org/freedesktop/DBus", None,
                                            Gio.DBusSignalFlags.NONE, owner_changed)
        self.addCleanup(bus.signal_unsubscribe, subscription)
        program = start_program(self, xvfb.name)
        session.wait_until(lambda: names["came"] & names["went"], what="the program's question")
        session.wait_until(lambda: "a11y" not in session.thread_names(program.pid),
                           what="the question's thread to end")
        self.assertIsNone(session.application_of(program.pid))
        self.assertIsNone(program.process.poll())


if __name__ == "__main__":
    unittest.main(verbosity=2)
