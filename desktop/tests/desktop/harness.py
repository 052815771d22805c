"""What the desktop tests share: a private HQ and home, the D-Bus peers, the
program itself, its tray and windows, the page over the DevTools protocol and
the real service's command line.

Every test runs inside its own `xvfb-run -a dbus-run-session` (see tests.cmake),
so the session bus and the display belong to it alone."""

import base64
import json
import os
import re
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.request

import dbus

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", "..", ".."))
PROGRAM = os.environ.get("NIMBREL_DESKTOP_PROGRAM", os.path.join(ROOT, "build", "desktop", "nimbrel-desktop"))
UI_DIST = os.environ.get("NIMBREL_UI_DIST", os.path.join(ROOT, "nimbrel-zi-ver", "dist"))
REAL_NODE = shutil.which("node")

ITEM = "org.kde.StatusNotifierItem"
DBUSMENU = "com.canonical.dbusmenu"
PROPERTIES = "org.freedesktop.DBus.Properties"


def wait_for(what, predicate, timeout=20.0, interval=0.1):
    """The first truthy value of predicate(), or a failure naming what was awaited."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {what}")
        time.sleep(interval)


def free_port(host="127.0.0.1"):
    with socket.socket() as s:
        s.bind((host, 0))
        return s.getsockname()[1]


def port_open(port, host="127.0.0.1"):
    try:
        with socket.create_connection((host, port), timeout=0.5):
            return True
    except OSError:
        return False


# --- The real service's command line ----------------------------------------------------


def service_cli(*args, env=None):
    return subprocess.run(
        [REAL_NODE, "--import", "tsx", os.path.join(ROOT, "src", "cli.ts"), *args],
        cwd=ROOT, env=env, capture_output=True, text=True, timeout=60)


# --- A fake `node` in front of the real one, for the service's failure modes -------------

FAKE_NODE = r"""#!/bin/bash
# Stands in for node on the desktop's PATH. FIXTURE_MODE picks the fault:
#   never-ready   "start" exits 0 and starts nothing
#   no-token      "start" starts the real service, then removes its token file
#   failing-stop  "stop" fails with a message on standard error
#   fail-restart  every "start" after the first fails with a message on standard error
#   hang-restart  the second "start" never ends; the others run as usual
sub=""; hq=""; prev=""
for a in "$@"; do
  [[ -z "$sub" && ( "$a" == start || "$a" == stop || "$a" == status ) ]] && sub=$a
  [[ "$prev" == --hq ]] && hq=$a
  prev=$a
done
echo "$sub" >> "$FIXTURE_CALLS"
case "$FIXTURE_MODE:$sub" in
  never-ready:start) exit 0 ;;
  no-token:start) "$REAL_NODE" "$@"; rc=$?; rm -f "$hq/runtime/zi-ver.token"; exit $rc ;;
  failing-stop:stop) echo "zi-ver stop refused: the service is busy" >&2; exit 1 ;;
  fail-restart:start)
    if [[ $(grep -c '^start$' "$FIXTURE_CALLS") -gt 1 ]]; then echo "zi-ver start refused: the port is taken" >&2; exit 1; fi ;;
  hang-restart:start)
    if [[ $(grep -c '^start$' "$FIXTURE_CALLS") -eq 2 ]]; then echo $$ > "$FIXTURE_CALLS.hung"; sleep 600; exit 1; fi ;;
esac
exec "$REAL_NODE" "$@"
"""


class Session:
    """One test's world: temporary home and HQ, debug log, an opener that
    records instead of launching applications, the peers and the program."""

    def __init__(self, fixture_mode=None):
        self.dir = tempfile.mkdtemp(prefix="nimbrel-desktop-test-")
        self.home = os.path.join(self.dir, "home")
        self.hq = os.path.join(self.dir, "hq")
        self.bin = os.path.join(self.dir, "bin")
        os.makedirs(self.home)
        os.makedirs(self.bin)
        self.debug_log = os.path.join(self.dir, "debug.log")
        self.events_file = os.path.join(self.dir, "events.jsonl")
        self.opened_file = os.path.join(self.dir, "opened.txt")
        self.fixture_calls = os.path.join(self.dir, "fixture-calls.txt")
        self._write_opener()
        if fixture_mode:
            self._write_script("node", FAKE_NODE)
        self.env = dict(os.environ)
        self.env.update(
            HOME=self.home,
            NIMBREL_HQ=self.hq,
            NIMBREL_DESKTOP_DEBUG_LOG=self.debug_log,
            PATH=self.bin + os.pathsep + os.environ.get("PATH", ""),
            XDG_RUNTIME_DIR=self.dir,
            FIXTURE_MODE=fixture_mode or "",
            FIXTURE_CALLS=self.fixture_calls,
            REAL_NODE=REAL_NODE,
            QTWEBENGINE_DISABLE_SANDBOX="1",
            QTWEBENGINE_CHROMIUM_FLAGS=os.environ.get("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu"),
        )
        self.env.pop("VELMORA_HQ", None)
        self.peers = None
        self.app = None
        self.devtools_port = None
        self.x_events_file = os.path.join(self.dir, "x-events.txt")
        self.x_watcher = self._watch_x()

    def _watch_x(self):
        """Records every top-level window that is mapped on the display, from
        now on: a window that showed and closed again before anyone looked is
        still in the record."""
        if not os.environ.get("DISPLAY"):
            return None
        out = open(self.x_events_file, "w")
        watcher = subprocess.Popen(["xev", "-root", "-event", "substructure"], stdout=out,
                                   stderr=subprocess.DEVNULL)
        out.close()
        time.sleep(0.3)  # xev prints nothing until an event comes: give it time to select them
        return watcher

    def mapped_windows(self):
        """Every window that has been mapped since the session began, in order."""
        return re.findall(r"^MapNotify event, .*\n\s+event 0x[0-9a-f]+, window (0x[0-9a-f]+)",
                          self.read(self.x_events_file), re.M)

    def debug_lines(self):
        return self.read(self.debug_log).splitlines()

    def wait_debug_line(self, line, count=1, timeout=30):
        """Waits until the debug log holds the line count times."""
        wait_for(f"{count} x {line!r} in the debug log", lambda: self.debug_lines().count(line) >= count, timeout)

    def opened(self):
        """What the system opener was asked to open, in order."""
        return self.read(self.opened_file).splitlines()

    def _write_script(self, name, text):
        path = os.path.join(self.bin, name)
        with open(path, "w") as f:
            f.write(text)
        os.chmod(path, 0o755)

    def _write_opener(self):
        # xdg-open's own behaviour for a missing file (exit 2 with a message),
        # without starting any application for one that exists.
        self._write_script("xdg-open", f"""#!/bin/bash
echo "$1" >> "{self.opened_file}"
if [[ ! -e "$1" ]]; then echo "xdg-open: file '$1' does not exist" >&2; exit 2; fi
exit 0
""")

    # --- peers -------------------------------------------------------------------------

    def start_peers(self, tray=True):
        self.peers = subprocess.Popen(["/usr/bin/python3", os.path.join(HERE, "peers.py"), self.events_file,
                                       *([] if tray else ["--no-tray"])])
        wait_for("the D-Bus peers", lambda: any(e["kind"] == "ready" for e in self.events()))

    def events(self, kind=None):
        try:
            with open(self.events_file, encoding="utf-8") as f:
                rows = [json.loads(line) for line in f if line.strip()]
        except FileNotFoundError:
            return []
        return [r for r in rows if kind is None or r["kind"] == kind]

    def notifications(self):
        return [(e["summary"], e["body"]) for e in self.events("notify")]

    def wait_notification(self, summary, timeout=30):
        return wait_for(f"notification {summary!r}",
                        lambda: next((b for s, b in self.notifications() if s == summary), None), timeout)

    def wait_notification_count(self, summary, count, timeout=30):
        """The body of the count-th notification with this summary."""
        bodies = wait_for(f"{count} notifications {summary!r}",
                          lambda: [b for s, b in self.notifications() if s == summary][count - 1:], timeout)
        return bodies[0]

    # --- the program -------------------------------------------------------------------

    def launch(self, *args, env=None, cwd=None):
        return self.launch_program(PROGRAM, *args, env=env, cwd=cwd)

    def launch_program(self, program, *args, env=None, cwd=None):
        """The program with the session's environment and the given changes to it."""
        self.devtools_port = free_port()
        env = dict(self.env, **(env or {}), QTWEBENGINE_REMOTE_DEBUGGING=f"127.0.0.1:{self.devtools_port}")
        self.app_err_path = os.path.join(self.dir, "app.err")
        with open(os.path.join(self.dir, "app.out"), "ab") as out, open(self.app_err_path, "wb") as err:
            self.app = subprocess.Popen([program, *args], env=env, cwd=cwd, stdout=out, stderr=err,
                                        stdin=subprocess.DEVNULL)
        return self.app

    def launch_again(self, *args, env=None, cwd=None):
        """Another launch beside the current one, with changes to the environment."""
        return subprocess.Popen([PROGRAM, *args], env=dict(self.env, **(env or {})), cwd=cwd,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)

    def app_stderr(self):
        with open(self.app_err_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def wait_exit(self, timeout=30):
        return self.app.wait(timeout=timeout)

    def stop_app(self):
        if self.app and self.app.poll() is None:
            self.app.send_signal(signal.SIGTERM)
            try:
                self.app.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.app.kill()
                self.app.wait()

    def close(self):
        self.stop_app()
        if self.peers:
            self.peers.terminate()
            self.peers.wait()
        self.stop_service()
        if self.x_watcher:
            self.x_watcher.terminate()
            self.x_watcher.wait()
        shutil.rmtree(self.dir, ignore_errors=True)

    # --- the HQ and the service ------------------------------------------------------------

    def runtime(self, name):
        return os.path.join(self.hq, "runtime", name)

    def read(self, path, default=""):
        try:
            with open(path, encoding="utf-8") as f:
                return f.read()
        except FileNotFoundError:
            return default

    def desktop_log_entries(self):
        """The command lines of desktop.log, one per service command run."""
        return [json.loads(line) for line in self.read(self.runtime("desktop.log")).splitlines()
                if line.startswith('{"mode":')]

    def service_port(self):
        return int(self.read(self.runtime("zi-ver.port")).strip() or 4317)

    def service_alive(self):
        return bool(self.read(self.runtime("zi-ver.pid")).strip()) and port_open(self.service_port())

    def start_service(self):
        env = {k: v for k, v in self.env.items() if k != "FIXTURE_MODE"}
        result = service_cli("start", "--hq", self.hq, "--host", "127.0.0.1", "--json", env=env)
        assert result.returncode == 0, result.stderr
        return json.loads(result.stdout)

    def stop_service(self, hq=None):
        hq = hq or self.hq
        if os.path.exists(os.path.join(hq, "runtime", "zi-ver.pid")):
            env = {k: v for k, v in self.env.items() if k != "FIXTURE_MODE"}
            service_cli("stop", "--hq", hq, "--json", env=env)

    # --- tray ------------------------------------------------------------------------------

    def tray_item(self):
        reg = wait_for("the tray item to register", lambda: self.events("tray-register"))[-1]
        bus = dbus.SessionBus()
        return bus.get_object(reg["service"], reg["path"])

    def tray_property(self, name):
        return dbus.Interface(self.tray_item(), PROPERTIES).Get(ITEM, name)

    def tray_menu(self):
        """The menu as (id, label or "-" for a separator) in order."""
        bus = dbus.SessionBus()
        item = self.tray_item()
        menu = bus.get_object(item.bus_name, self.tray_property("Menu"))
        _, layout = dbus.Interface(menu, DBUSMENU).GetLayout(0, -1, dbus.Array([], signature="s"))
        rows = []
        for child in layout[2]:
            item_id, props = int(child[0]), child[1]
            if props.get("type") == "separator":
                rows.append((item_id, "-"))
            elif props.get("visible", True):
                rows.append((item_id, str(props.get("label", ""))))
        return menu, rows

    def choose_tray_item(self, label):
        menu, rows = self.tray_menu()
        item_id = next(i for i, text in rows if text == label)
        dbus.Interface(menu, DBUSMENU).Event(item_id, "clicked", dbus.Int32(0, variant_level=1),
                                             dbus.UInt32(int(time.time())))

    def tray_call(self, method, x, y):
        getattr(dbus.Interface(self.tray_item(), ITEM), method)(dbus.Int32(x), dbus.Int32(y))

    def click_tray(self):
        """A primary-button click, as a panel reports it."""
        self.tray_call("Activate", 10, 10)

    # --- X11 windows ------------------------------------------------------------------------

    def app_windows(self):
        """The program's top-level windows as (id, width, height, viewable)."""
        tree = subprocess.run(["xwininfo", "-root", "-children"], capture_output=True, text=True).stdout
        out = []
        for m in re.finditer(r"^\s+(0x[0-9a-f]+) .*\(\"nimbrel-desktop\" \"nimbrel\"\)\s+(\d+)x(\d+)",
                             tree, re.M):
            info = subprocess.run(["xwininfo", "-id", m.group(1)], capture_output=True, text=True).stdout
            out.append((m.group(1), int(m.group(2)), int(m.group(3)), "IsViewable" in info))
        return out

    def visible_windows(self):
        return [w for w in self.app_windows() if w[3]]

    def request_close(self, window_id):
        """Asks the window to close as a window manager does (WM_DELETE_WINDOW)."""
        x11_close_request(int(window_id, 16))

    # --- the page ---------------------------------------------------------------------------

    def page(self, url_prefix=None, timeout=30):
        def find():
            try:
                with urllib.request.urlopen(f"http://127.0.0.1:{self.devtools_port}/json", timeout=2) as r:
                    targets = json.load(r)
            except OSError:
                return None
            pages = [t for t in targets if t["type"] == "page"]
            if url_prefix:
                pages = [t for t in pages if t["url"].startswith(url_prefix)]
            return pages
        targets = wait_for("a page in the DevTools list", find, timeout)
        page = Page(targets[0]["webSocketDebuggerUrl"])
        page.wait_loaded(url_prefix)
        return page

    def pages(self):
        with urllib.request.urlopen(f"http://127.0.0.1:{self.devtools_port}/json", timeout=2) as r:
            return [t for t in json.load(r) if t["type"] == "page"]


class MainThreadProbe:
    """Asks the program's tray item for its tooltip over D-Bus, one call after
    another on a connection of its own: the item lives on the program's main
    thread, so the slowest answer is the longest the main thread stalled
    (within a few milliseconds of the bus's own time)."""

    def __init__(self, session):
        import threading

        item = session.tray_item()
        self.bus = dbus.bus.BusConnection(os.environ["DBUS_SESSION_BUS_ADDRESS"])
        self.properties = dbus.Interface(self.bus.get_object(item.bus_name, item.object_path), PROPERTIES)
        self.properties.Get(ITEM, "ToolTip", timeout=10)  # the item answers before anything is measured
        self.answers = []  # (sent at, seconds to answer)
        self.error = None
        self.running = True
        self.thread = threading.Thread(target=self._ask, daemon=True)
        self.thread.start()

    def _ask(self):
        while self.running:
            sent = time.monotonic()
            try:
                self.properties.Get(ITEM, "ToolTip", timeout=30)
            except dbus.DBusException as e:
                self.error = e
                return
            self.answers.append((sent, time.monotonic() - sent))
            time.sleep(0.01)

    def stop(self):
        if self.running:
            self.running = False
            self.thread.join(timeout=40)
            self.bus.close()

    def longest_stall_ms(self, since=0.0):
        """The slowest answer to a call sent at or after `since` (time.monotonic())."""
        if self.error is not None:
            raise AssertionError(f"the tray item stopped answering: {self.error}")
        answers = [took for sent, took in self.answers if sent >= since]
        if not answers:
            raise AssertionError("the tray item answered nothing in that time")
        return max(answers) * 1000


def x11_close_request(window):
    import ctypes
    import ctypes.util

    x11 = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11"))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5), ("pad", ctypes.c_long * 12)]

    display = x11.XOpenDisplay(None)
    event = ClientMessage()
    event.type = 33  # ClientMessage
    event.window = window
    event.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", False)
    event.format = 32
    event.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", False)
    event.data[1] = 0  # CurrentTime
    x11.XSendEvent(display, window, False, 0, ctypes.byref(event))
    x11.XFlush(display)
    x11.XCloseDisplay(display)


class Page:
    """A page over the DevTools protocol: a minimal web-socket client (text
    frames only, as DevTools speaks) and Runtime.evaluate."""

    def __init__(self, ws_url):
        m = re.match(r"ws://([^/:]+):(\d+)(/.*)", ws_url)
        self.sock = socket.create_connection((m.group(1), int(m.group(2))), timeout=60)
        key = base64.b64encode(os.urandom(16)).decode()
        self.sock.sendall((f"GET {m.group(3)} HTTP/1.1\r\nHost: {m.group(1)}:{m.group(2)}\r\n"
                           f"Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: {key}\r\n"
                           "Sec-WebSocket-Version: 13\r\n\r\n").encode())
        head = b""
        while b"\r\n\r\n" not in head:
            head += self.sock.recv(1)
        assert b" 101 " in head.split(b"\r\n")[0], head
        self.next_id = 0

    def close(self):
        self.sock.close()

    def _send(self, text):
        data = text.encode()
        header = bytes([0x81])
        n = len(data)
        if n < 126:
            header += bytes([0x80 | n])
        elif n < 65536:
            header += bytes([0x80 | 126]) + struct.pack(">H", n)
        else:
            header += bytes([0x80 | 127]) + struct.pack(">Q", n)
        mask = os.urandom(4)
        self.sock.sendall(header + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(data)))

    def _recv_exact(self, n):
        data = b""
        while len(data) < n:
            chunk = self.sock.recv(n - len(data))
            if not chunk:
                raise ConnectionError("DevTools connection closed")
            data += chunk
        return data

    def _recv(self):
        message = b""
        while True:
            b0, b1 = self._recv_exact(2)
            n = b1 & 0x7F
            if n == 126:
                n = struct.unpack(">H", self._recv_exact(2))[0]
            elif n == 127:
                n = struct.unpack(">Q", self._recv_exact(8))[0]
            payload = self._recv_exact(n)
            if b0 & 0x0F in (0x8,):
                raise ConnectionError("DevTools connection closed")
            if b0 & 0x0F in (0x9, 0xA):
                continue
            message += payload
            if b0 & 0x80:
                return json.loads(message)

    def call(self, method, **params):
        self.next_id += 1
        self._send(json.dumps({"id": self.next_id, "method": method, "params": params}))
        while True:
            reply = self._recv()
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    raise AssertionError(f"{method}: {reply['error']}")
                return reply["result"]

    def evaluate(self, expression):
        """The value of a script expression (promises awaited), or an
        AssertionError with the exception's text."""
        result = self.call("Runtime.evaluate", expression=expression, awaitPromise=True, returnByValue=True)
        if "exceptionDetails" in result:
            details = result["exceptionDetails"]
            raise AssertionError(details.get("exception", {}).get("description") or details.get("text"))
        return result["result"].get("value")

    def invoke(self, command, args=None):
        """A host command's outcome: ("ok", value) or ("error", error value)."""
        return self.evaluate(
            f"window.__NIMBREL_HOST__.core.invoke({json.dumps(command)}, {json.dumps(args or {})})"
            ".then(v => ['ok', v], e => ['error', e])")

    def wait_loaded(self, url_prefix=None):
        check = "document.readyState === 'complete'"
        if url_prefix:
            check += f" && location.href.startsWith({json.dumps(url_prefix)})"

        def loaded():
            try:
                return self.evaluate(check)
            except AssertionError:
                return False  # the old document went away mid-evaluation
        wait_for("the page to load", loaded, 30)

    def navigate(self, url):
        self.call("Page.navigate", url=url)
        self.wait_loaded(url)


def run_tests():
    unittest.main(verbosity=2, failfast=False)
