"""A private desktop for accessibility tests: an X server, a session bus and the
accessibility bus of the test's own, and the program under test on them.

Run a script through `run_isolated()` first: it re-runs the script under
`dbus-run-session` with a runtime directory of its own, so that nothing reaches the
user's session bus, accessibility bus or X server.
"""

import atexit
import ctypes
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

_INSIDE = "ATOMARIUM_A11Y_TEST_SESSION"
_PR_SET_CHILD_SUBREAPER = 36
_SETPRIV = "/usr/bin/setpriv"


def _prctl(option, value):
    return ctypes.CDLL(None, use_errno=True).prctl(option, value, 0, 0, 0) == 0


def _with_parent(argv):
    """The command line that runs `argv` so that it ends when this process does, by a
    parent-death signal set before the program starts (util-linux's setpriv sets it and
    execs; this process has threads by then, so it sets nothing between fork and exec
    itself)."""
    if os.access(_SETPRIV, os.X_OK):
        return [_SETPRIV, "--pdeathsig", "TERM", "--"] + argv
    return argv


def _descendants():
    """The pids of this process's descendants."""
    children = {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open(f"/proc/{name}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        fields = stat[stat.rfind(")") + 2:].split()
        if fields[0] != "Z":
            children.setdefault(int(fields[1]), []).append(int(name))
    found, todo = [], list(children.get(os.getpid(), []))
    while todo:
        pid = todo.pop()
        found.append(pid)
        todo.extend(children.get(pid, []))
    return found


def _end_descendants():
    """Ends everything below this process, politely first. A process that comes up
    meanwhile (a server its test was starting) is asked too."""
    for sig, wait in ((signal.SIGTERM, 3.0), (signal.SIGKILL, 3.0)):
        asked = set()
        deadline = time.monotonic() + wait
        while (left := set(_descendants())) and time.monotonic() < deadline:
            for pid in left - asked:
                try:
                    os.kill(pid, sig)
                except OSError:
                    pass
            asked |= left
            _reap()
            time.sleep(0.02)
    _reap()


def _reap():
    while True:
        try:
            pid, _ = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            return
        if pid == 0:
            return


def _guard(argv, env, directory):
    """Runs the session under a guard that owns everything the session starts and ends
    it all when the session ends, or when this process ends first, however it ends: the
    session bus, the accessibility bus and its launcher, and the servers a test left.
    The session's directory goes with them. The guard is no descendant of this process,
    so that a test runner that kills the test's whole tree of processes on a timeout
    (ctest does) leaves it to do its work; it learns of this process's end from a pipe
    that closes then. Returns the session's exit status."""
    status_read, status_write = os.pipe()
    alive_read, alive_write = os.pipe()
    first = os.fork()
    if first != 0:
        os.close(status_write)
        os.close(alive_read)
        os.waitpid(first, 0)
        with os.fdopen(status_read, "rb") as answer:
            status = answer.read()
        return int(status) if status else 1
    status = 1
    try:
        os.setsid()
        if os.fork() != 0:
            os._exit(0)
        os.close(status_read)
        os.close(alive_write)
        # Orphans of the session (a daemon that forked away, a server whose parent
        # died) become the guard's children rather than init's.
        _prctl(_PR_SET_CHILD_SUBREAPER, 1)
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            signal.signal(sig, lambda _s, _f: sys.exit(1))
        session = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL)
        poller = select.poll()
        poller.register(alive_read, select.POLLIN)
        while session.poll() is None and not poller.poll(100):
            pass
        if session.returncode is not None:
            status = session.returncode if session.returncode >= 0 else 128 - session.returncode
    except BaseException:
        pass
    for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(sig, signal.SIG_IGN)
    _end_descendants()
    shutil.rmtree(directory, ignore_errors=True)
    try:
        os.write(status_write, str(status).encode())
    except OSError:
        pass
    os._exit(status)


class _Started:
    """The servers a test script started; they are stopped when it ends, at the end of
    its run or on a signal."""
    servers = []

    @classmethod
    def add(cls, server):
        if not cls.servers:
            atexit.register(cls.stop_all)
            for sig in (signal.SIGTERM, signal.SIGHUP):
                signal.signal(sig, lambda s, _f: sys.exit(128 + s))
        cls.servers.append(server)

    @classmethod
    def stop_all(cls):
        while cls.servers:
            cls.servers.pop().stop()


def run_isolated():
    """Re-runs this script in a session of its own; returns only inside it."""
    if os.environ.get(_INSIDE) == "1":
        return
    runtime = tempfile.mkdtemp(prefix="atomarium-a11y-")
    os.chmod(runtime, 0o700)
    env = dict(os.environ)
    for name in ("DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS", "DISPLAY", "WAYLAND_DISPLAY",
                 "NO_AT_BRIDGE", "ATOMARIUM_A11Y", "GTK_MODULES"):
        env.pop(name, None)
    env.update({_INSIDE: "1", "XDG_RUNTIME_DIR": runtime, "HOME": runtime,
                "XDG_CONFIG_HOME": os.path.join(runtime, "config"),
                "XDG_CACHE_HOME": os.path.join(runtime, "cache"),
                "GSETTINGS_BACKEND": "memory"})
    try:
        status = _guard(["dbus-run-session", "--", sys.executable] + sys.argv, env, runtime)
    finally:
        shutil.rmtree(runtime, ignore_errors=True)
    sys.exit(status)


class Xvfb:
    """An X server that picks its own display number."""

    def __init__(self):
        read, write = os.pipe()
        self.process = subprocess.Popen(
            # On the abstract socket alone, which leaves no file if the server is killed.
            _with_parent(["Xvfb", "-displayfd", str(write), "-screen", "0", "1024x768x24",
                          "-noreset", "-nolisten", "tcp", "-nolisten", "unix"]),
            pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        _Started.add(self)
        number = b""
        with os.fdopen(read, "rb") as pipe:
            while not number.endswith(b"\n"):
                chunk = pipe.read(1)
                if not chunk:
                    raise RuntimeError("Xvfb did not start")
                number += chunk
        self.name = ":" + number.decode().strip()

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait()
        if self in _Started.servers:
            _Started.servers.remove(self)


class WindowManager:
    """openbox on `display`, with the settings of its own in the test's home; None from
    start() when it is not installed."""

    @staticmethod
    def start(display):
        if shutil.which("openbox") is None:
            return None
        return WindowManager(display)

    def __init__(self, display):
        self.display = display
        env = dict(os.environ, DISPLAY=display)
        self.process = subprocess.Popen(["openbox", "--sm-disable"], env=env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        def managing():
            out = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=env,
                                 capture_output=True, text=True).stdout
            return "window id" in out
        wait_until(managing, what="openbox to manage the screen")

    def stop(self):
        self.process.terminate()
        self.process.wait()
        # The property outlives openbox; the next one is known ready only once it has
        # set it anew.
        subprocess.run(["xprop", "-root", "-remove", "_NET_SUPPORTING_WM_CHECK"],
                       env=dict(os.environ, DISPLAY=self.display), check=False)


def session_bus():
    from gi.repository import Gio
    return Gio.bus_get_sync(Gio.BusType.SESSION, None)


def set_activation_environment(settings):
    from gi.repository import GLib
    session_bus().call_sync(
        "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "UpdateActivationEnvironment", GLib.Variant("(a{ss})", (settings,)), None, 0, -1, None)


def set_a11y_status(enabled):
    """What a screen reader does when it starts (or the desktop's accessibility switch):
    starts the accessibility bus's launcher if need be and turns the properties on."""
    from gi.repository import GLib
    bus = session_bus()
    for name in ("IsEnabled", "ScreenReaderEnabled"):
        bus.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
                      GLib.Variant("(ssv)", ("org.a11y.Status", name, GLib.Variant("b", enabled))),
                      None, 0, -1, None)


def wait_until(condition, timeout=20.0, what="condition"):
    """Runs the main context (events arrive through it) until `condition()` holds."""
    from gi.repository import GLib
    context = GLib.MainContext.default()
    deadline = time.monotonic() + timeout
    while True:
        result = condition()
        if result:
            return result
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        # Wake at least every 20 ms to look again; events wake it earlier.
        source = GLib.timeout_add(20, lambda: False)
        context.iteration(True)
        GLib.source_remove(source) if context.find_source_by_id(source) else None


def thread_names(pid):
    """The names of the process's threads; one that ends while they are read is left out."""
    names = []
    try:
        tasks = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return names
    for task in tasks:
        try:
            with open(f"/proc/{pid}/task/{task}/comm") as f:
                names.append(f.read().strip())
        except OSError:
            continue
    return names


class Program:
    """The program under test, on the private display and buses."""

    def __init__(self, argv, display, extra_env=None):
        env = dict(os.environ)
        env["DISPLAY"] = display
        env.update(extra_env or {})
        self.log = tempfile.TemporaryFile()
        self.process = subprocess.Popen(_with_parent(argv), env=env, stdin=subprocess.DEVNULL,
                                        stdout=self.log, stderr=subprocess.STDOUT)
        self.pid = self.process.pid

    def stop(self):
        """Asks the program to quit as the system does; returns its exit status."""
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        return self.process.returncode

    def close(self):
        self.log.close()

    def output(self):
        self.log.seek(0)
        text = self.log.read().decode(errors="replace")
        return text


def application_of(pid):
    """The accessible application of that process on the desktop, or None."""
    import pyatspi
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:
            continue
    return None


def is_a(node, role, name=None):
    """Whether the node has the role, and the name when one is given. A node that goes
    while it is read (its page made way for another) has neither."""
    try:
        return node.getRoleName() == role and (name is None or node.name == name)
    except Exception:
        return False


def walk(node):
    """The node and everything under it. A part of the tree that goes while it is being
    read (a page that makes way for another) is left out, as a screen reader would."""
    yield node
    try:
        count = node.childCount
    except Exception:
        return
    for i in range(count):
        try:
            child = node.getChildAtIndex(i)
        except Exception:
            continue
        if child is not None:
            yield from walk(child)
