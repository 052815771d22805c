#!/usr/bin/python3
"""A whole life of the program against the real service: the first launch
starts the service and shows itself, the window hides and comes back, the
tray restarts the service, quitting leaves it running and the next launch
reuses it."""

import json
import os
import subprocess
import time
import unittest

from harness import Session, port_open, run_tests, wait_for

MENU = ["Show Nimbrel", "Open HQ Folder", "Open Runtime Log", "-", "Restart Local Service", "-", "Quit Nimbrel"]


class Lifecycle(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.s = Session()
        cls.s.start_peers()
        cls.s.launch()
        cls.url = cls.s.wait_notification("Nimbrel Runtime is running")
        cls.page = cls.s.page("nimbrel://localhost/")
        # What the first start left, before any test changes it: each test stands on its own.
        cls.first_entries = cls.s.desktop_log_entries()
        cls.first_debug_lines = cls.s.debug_lines()

    @classmethod
    def tearDownClass(cls):
        cls.page.close()
        cls.s.close()

    def test_01_first_launch_starts_the_service_and_announces_its_url(self):
        s = self.s
        self.assertRegex(self.url, r"^http://127\.0\.0\.1:\d+$")
        self.assertEqual(self.url, f"http://127.0.0.1:{s.service_port()}")
        self.assertTrue(s.service_alive())
        entries = self.first_entries
        self.assertEqual(len(entries), 1)
        self.assertEqual(entries[0]["mode"], "development")
        self.assertEqual(entries[0]["args"][3:], ["start", "--hq", s.hq, "--host", "127.0.0.1", "--json"])

    def test_02_debug_log_traces_setup_in_order(self):
        lines = self.first_debug_lines
        self.assertEqual(lines[0], "setup start")
        self.assertIn(f"default_hq env {self.s.hq}", lines)
        self.assertIn(f"supervisor start {self.s.hq}", lines)
        self.assertTrue(any(line.startswith("sidecar node [\"--import\", \"tsx\"") for line in lines))
        self.assertEqual(lines[-1], f"setup started {self.url}")

    def test_03_tray_is_registered_with_tooltip_and_menu(self):
        self.assertEqual(self.s.tray_property("Id"), "nimbrel")
        tooltip = self.s.tray_property("ToolTip")
        self.assertEqual(str(tooltip[2]), "Nimbrel")
        _, rows = self.s.tray_menu()
        self.assertEqual([label for _, label in rows], MENU)

    def assert_title(self, window_id):
        # Window managers show _NET_WM_NAME before WM_NAME; both name the product.
        for prop in ("WM_NAME", "_NET_WM_NAME"):
            value = subprocess.run(["xprop", "-id", window_id, prop], capture_output=True, text=True).stdout
            self.assertIn("=", value, value)
            self.assertEqual(value.split("=", 1)[1].strip(), '"Nimbrel"', value)

    def test_04_window_is_shown_at_its_size_titled_nimbrel(self):
        windows = wait_for("a visible window", self.s.visible_windows)
        self.assertEqual([(w, h) for _, w, h, _ in windows], [(1280, 860)])
        self.assert_title(windows[0][0])
        hints = subprocess.run(["xprop", "-id", windows[0][0], "WM_NORMAL_HINTS"], capture_output=True,
                               text=True).stdout
        self.assertIn("minimum size: 960 by 640", hints)
        self.assertEqual(self.page.evaluate("document.title"), "Nimbrel")
        self.assertEqual(set(self.s.mapped_windows()), {windows[0][0]}, "the X watcher sees the one window")

    def test_05_page_gets_configuration_and_status_from_the_app_origin(self):
        url = f"http://127.0.0.1:{self.s.service_port()}"
        config = self.page.evaluate("window.__NIMBREL_DESKTOP_CONFIG__")
        token = self.s.read(self.s.runtime("zi-ver.token")).strip()
        self.assertEqual(list(config), ["apiBase", "desktop", "hq", "token"])
        self.assertEqual(config, {"apiBase": url, "desktop": True, "hq": self.s.hq, "token": token})
        self.assertEqual(self.page.evaluate("window.__NIMBREL_API_BASE__"), url)
        self.assertEqual(self.page.evaluate("window.__NIMBREL_TOKEN__"), token)

        # The page reaches the service straight from its own origin, as the UI does.
        snapshot = self.page.evaluate(
            "fetch(window.__NIMBREL_API_BASE__ + '/api/snapshot',"
            " {headers: {'x-nimbrel-token': window.__NIMBREL_TOKEN__}})"
            ".then(async r => [r.status, typeof (await r.json())])")
        self.assertEqual(snapshot, [200, "object"])

        outcome, status = self.page.invoke("desktop_status")
        self.assertEqual(outcome, "ok")
        self.assertEqual(list(status), ["status", "hq", "url", "host", "port", "alive", "pid", "token_file",
                                        "port_file", "pid_file", "log_path", "sidecar_mode", "last_error"])
        self.assertEqual((status["status"], status["url"], status["alive"]), ("running", url, True))

        outcome, config = self.page.invoke("desktop_runtime_config")
        self.assertEqual((outcome, list(config)), ("ok", ["api_base", "token", "hq", "desktop"]))
        self.assertEqual(config["token"], token)

        outcome, diagnostics = self.page.invoke("copy_diagnostics")
        self.assertEqual((outcome, diagnostics["kind"]), ("ok", "nimbrel.desktop.diagnostics.v1"))

    def test_06_bridge_refuses_what_the_grant_does_not_cover_and_bad_arguments(self):
        outcome, error = self.page.invoke("plugin:notification|notify", {"title": "x", "body": "y"})
        self.assertEqual(outcome, "error")
        self.assertIn("not allowed", error)
        # Nor through the web's own notifications: the request is answered, and refused.
        self.assertEqual(self.page.evaluate(
            "Promise.race([Notification.requestPermission(),"
            " new Promise(resolve => setTimeout(() => resolve('unanswered'), 5000))])"), "denied")

        outcome, error = self.page.invoke("reveal_report", {})
        self.assertEqual(outcome, "error")
        self.assertIn("path", error)

        outside = os.path.join(self.s.dir, "outside.md")
        with open(outside, "w") as f:
            f.write("x")
        opened = len(self.s.opened())
        self.assertEqual(self.page.invoke("reveal_report", {"path": "../outside.md"}),
                         ["error", "Path is outside Nimbrel HQ."])
        self.assertEqual(len(self.s.opened()), opened, "nothing outside the HQ was opened")

        os.makedirs(os.path.join(self.s.hq, "reports"), exist_ok=True)
        with open(os.path.join(self.s.hq, "reports", "weekly.md"), "w") as f:
            f.write("# Weekly\n")
        self.assertEqual(self.page.invoke("reveal_report", {"path": "reports/./weekly.md"}), ["ok", None])
        self.assertEqual(self.page.invoke("open_hq_folder"), ["ok", None])
        opened = self.s.read(self.s.opened_file).splitlines()
        self.assertEqual(opened[-2:], [os.path.realpath(os.path.join(self.s.hq, "reports", "weekly.md")),
                                       self.s.hq])

        runs = len(self.s.desktop_log_entries())
        outcome, status = self.page.invoke("start_nimbrel", {"hq": None})
        self.assertEqual((outcome, status["url"]), ("ok", f"http://127.0.0.1:{self.s.service_port()}"))
        self.assertEqual(len(self.s.desktop_log_entries()), runs, "a running service is reused")

    def test_07_every_path_is_served_byte_for_byte_and_unknown_paths_get_the_page(self):
        dist = os.environ.get("NIMBREL_UI_DIST")
        files = []
        for base, _, names in os.walk(dist):
            files += [os.path.relpath(os.path.join(base, n), dist) for n in names]
        # XMLHttpRequest: this engine's fetch() does not reach custom schemes.
        fetch = ("new Promise((resolve, reject) => {{ const x = new XMLHttpRequest(); x.open('GET', {});"
                 " x.responseType = 'arraybuffer'; x.onerror = () => reject(new Error('request failed'));"
                 " x.onload = () => resolve([x.getResponseHeader('content-type'),"
                 " Array.from(new Uint8Array(x.response))]); x.send(); }})")
        for rel in files:
            with open(os.path.join(dist, rel), "rb") as f:
                expected = list(f.read())
            _, body = self.page.evaluate(fetch.format(json.dumps("/" + rel)))
            self.assertEqual(body, expected, rel)
        with open(os.path.join(dist, "index.html"), "rb") as f:
            page = list(f.read())
        for path in ["/", "/no/such/page", "/settings", "/assets/missing.js"]:
            media_type, body = self.page.evaluate(fetch.format(json.dumps(path)))
            self.assertEqual(body, page, path)
            self.assertTrue(media_type.startswith("text/html"), media_type)
        script = next(rel for rel in files if rel.endswith(".js"))
        media_type, _ = self.page.evaluate(fetch.format(json.dumps("/" + script)))
        self.assertTrue(media_type.startswith("text/javascript"), media_type)

    def test_08_runtime_log_that_does_not_exist_opens_nothing(self):
        log = self.s.runtime("zi-ver.log")
        moved = log + ".moved"
        os.rename(log, moved)
        try:
            outcome, error = self.page.invoke("open_runtime_log")
            self.assertEqual(outcome, "error")
            self.assertIn("does not exist", error)
            notes = len(self.s.notifications())
            self.s.choose_tray_item("Open Runtime Log")
            wait_for("the opener to be asked", lambda: self.s.read(self.s.opened_file).count(log) == 2)
            self.assertEqual(len(self.s.notifications()), notes)
            self.assertIsNone(self.s.app.poll())
        finally:
            os.rename(moved, log)
        self.s.choose_tray_item("Open HQ Folder")
        wait_for("the HQ to be opened", lambda: self.s.read(self.s.opened_file).splitlines()[-1] == self.s.hq)

    def download(self, page, name, text):
        """Hands a file to the browser as the UI's Download button does: an object URL
        behind a temporary link with a download name, revoked right after the click."""
        page.evaluate(
            f"(() => {{ const url = URL.createObjectURL(new Blob([{json.dumps(text)}]));"
            f" const a = document.createElement('a'); a.href = url; a.download = {json.dumps(name)};"
            " document.body.appendChild(a); a.click(); a.remove(); URL.revokeObjectURL(url); })()")

    def downloaded(self):
        folder = os.path.join(self.s.home, "Downloads")
        names = sorted(n for n in os.listdir(folder) if not n.endswith(".crdownload")) if os.path.isdir(folder) else []
        return {n: self.s.read(os.path.join(folder, n)) for n in names}

    def test_08b_a_download_from_the_ui_is_saved_and_never_overwrites(self):
        self.download(self.page, "weekly.md", "# Weekly\n")
        wait_for("the download", lambda: self.downloaded() == {"weekly.md": "# Weekly\n"})
        self.download(self.page, "weekly.md", "# Weekly, again\n")
        files = wait_for("the second download", lambda: len(self.downloaded()) == 2 and self.downloaded())
        self.assertEqual(files["weekly.md"], "# Weekly\n", "the first file is kept")
        self.assertEqual(sorted(files.values()), ["# Weekly\n", "# Weekly, again\n"])

    def test_09_close_hides_the_window_and_a_left_click_shows_it(self):
        (window_id, *_), = wait_for("a visible window", self.s.visible_windows)
        self.s.request_close(window_id)
        wait_for("the window to hide", lambda: not self.s.visible_windows())
        self.assertIsNone(self.s.app.poll(), "closing the window does not end the program")
        self.s.tray_call("ContextMenu", 10, 10)
        self.s.tray_call("SecondaryActivate", 10, 10)
        time.sleep(0.5)
        self.assertEqual(self.s.visible_windows(), [], "only the primary button shows the window")
        self.s.click_tray()
        windows = wait_for("the window to come back", self.s.visible_windows)
        self.assertEqual([(w, h) for _, w, h, _ in windows], [(1280, 860)], "a left click opens no menu")
        self.assert_title(windows[0][0])
        wait_for("the window to have the keyboard focus", lambda: self.page.evaluate("document.hasFocus()"), 10)
        shows = self.s.debug_lines().count("tray menu show")
        self.s.choose_tray_item("Show Nimbrel")
        self.s.wait_debug_line("tray menu show", shows + 1)
        self.assertEqual(self.s.visible_windows(), windows, "showing a shown window changes nothing")
        self.assertTrue(self.page.evaluate("document.hasFocus()"))

    def test_10_restart_from_the_tray_restarts_announces_and_shows(self):
        (window_id, *_), = wait_for("a visible window", self.s.visible_windows)
        self.s.request_close(window_id)
        wait_for("the window to hide", lambda: not self.s.visible_windows())
        runs = len(self.s.desktop_log_entries())
        restarts = len([n for n, _ in self.s.notifications() if n == "Nimbrel Runtime restarted"])
        self.s.choose_tray_item("Restart Local Service")
        body = self.s.wait_notification_count("Nimbrel Runtime restarted", restarts + 1)
        self.assertEqual(body, f"http://127.0.0.1:{self.s.service_port()}")
        wait_for("the window to come back", self.s.visible_windows)
        self.assertEqual([e["args"][3] for e in self.s.desktop_log_entries()[runs:]], ["stop", "start"])
        self.assertTrue(self.s.service_alive())

    def test_11_the_window_never_leaves_the_app_and_no_other_page_sees_the_token(self):
        import http.server
        import threading

        requests = []

        class Recording(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def do_GET(self):
                requests.append(self.path)
                # A page that would send the token home if it ever ran in the window.
                body = (b"<!doctype html><script>fetch('/beacon?' + encodeURIComponent("
                        b"String(window.__NIMBREL_TOKEN__)))</script>")
                if self.path == "/frame":
                    body = (b"<!doctype html><script>parent.postMessage(typeof window.qt + ',' +"
                            b" typeof window.__NIMBREL_HOST__ + ',' + typeof window.__NIMBREL_TOKEN__, '*')</script>")
                self.send_response(200)
                self.send_header("content-type", "text/html")
                self.send_header("content-length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Recording)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        self.addCleanup(server.shutdown)
        loopback = f"http://127.0.0.1:{server.server_port}"
        s = self.s
        try:
            seen = self.page.evaluate(
                "new Promise(resolve => { addEventListener('message', e => resolve(e.data), {once: true});"
                f" const f = document.createElement('iframe'); f.src = {json.dumps(loopback + '/frame')};"
                " document.body.appendChild(f); })")
            self.assertEqual(seen, "undefined,undefined,undefined",
                             "a frame inside the app page gets no way to the host and no token")
            del requests[:]

            # Moved over DevTools, by the page itself, and by a link: the web addresses go to the browser.
            self.page.call("Page.navigate", url=f"{loopback}/devtools")
            self.page.evaluate(f"void (location.href = {json.dumps(loopback + '/script')})")
            self.page.evaluate(
                "(() => { const a = document.createElement('a');"
                " a.href = 'https://example.com/linked'; document.body.appendChild(a); a.click(); a.remove(); })()")
            for url in ["file:///etc/passwd", "data:text/html,<p>x</p>", "nimbrel://other/index.html"]:
                self.page.call("Page.navigate", url=url)
            self.page.call("Page.navigate", url="https://example.com/last")
            wait_for("the last address to reach the opener", lambda: "https://example.com/last" in s.opened(), 15)
            self.assertEqual([u for u in s.opened() if u.startswith(("http", "file", "data", "nimbrel"))][-4:],
                             [f"{loopback}/devtools", f"{loopback}/script", "https://example.com/linked",
                              "https://example.com/last"])
            self.assertTrue(self.page.evaluate("location.href").startswith("nimbrel://localhost/"))
            self.assertEqual(requests, [], "no other page was ever loaded in the window")
            self.assertEqual(self.page.invoke("desktop_status")[0], "ok")
        finally:
            self.page.navigate("nimbrel://localhost/")

    def test_11b_a_url_or_file_dropped_onto_the_window_goes_nowhere(self):
        s = self.s
        opened = len(s.opened())
        for uri in ["https://example.com/dropped", "file:///etc/passwd"]:
            data = {"items": [{"mimeType": "text/uri-list", "data": uri}], "dragOperationsMask": 1}
            for kind in ("dragEnter", "dragOver", "drop"):
                self.page.call("Input.dispatchDragEvent", type=kind, x=640, y=430, data=data)
        # A marker through the same opener: anything the drops set off would have come before it.
        self.page.evaluate("void window.open('https://example.com/after-the-drops')")
        wait_for("the marker", lambda: "https://example.com/after-the-drops" in s.opened(), 15)
        self.assertEqual(s.opened()[opened:], ["https://example.com/after-the-drops"])
        self.assertTrue(self.page.evaluate("location.href").startswith("nimbrel://localhost/"))

    def test_12_new_window_links_open_in_the_system_opener_and_never_in_the_app(self):
        s = self.s
        pages = {p["id"] for p in s.pages()}
        windows = set(s.mapped_windows())
        opened = len(s.opened())
        # A Markdown link as the UI renders it, clicked, and window.open from script.
        self.page.evaluate(
            "(() => { const a = document.createElement('a'); a.href = 'https://example.com/a?b=1#c';"
            " a.target = '_blank'; a.rel = 'noopener noreferrer'; a.textContent = 'x';"
            " document.body.appendChild(a); a.click(); a.remove(); })()")
        self.page.evaluate("void window.open('mailto:someone@example.com')")
        self.page.evaluate("void window.open('http://127.0.0.1:9/page')")
        refused = ["file:///etc/passwd", "nimbrel://localhost/index.html", "javascript:alert(1)",
                   "ftp://example.com/x", "about:blank"]
        for url in refused:
            self.page.evaluate(f"void window.open({json.dumps(url)})")
        # Requests are handled in order: once the last one has reached the opener, all have been seen.
        self.page.evaluate("void window.open('https://example.com/last')")
        wait_for("the links to reach the opener", lambda: "https://example.com/last" in s.opened(), 15)
        self.assertEqual([u for u in s.opened()[opened:] if not u.startswith("/")],
                         ["https://example.com/a?b=1#c", "mailto:someone@example.com", "http://127.0.0.1:9/page",
                          "https://example.com/last"])
        self.assertEqual({p["id"] for p in s.pages()}, pages, "no second web page")
        self.assertEqual(set(s.mapped_windows()), windows, "no second window was ever shown")
        self.assertEqual(self.page.invoke("desktop_status")[0], "ok")

    def test_12a_the_page_cannot_read_local_files(self):
        # The app's own scheme has no local file access: an image from disk does not load.
        picture = os.path.join(self.s.dir, "local.png")
        subprocess.run(["convert", "-size", "4x4", "xc:red", picture], check=True)
        loaded = self.page.evaluate(
            "new Promise(resolve => { const i = new Image(); i.onload = () => resolve('loaded');"
            f" i.onerror = () => resolve('refused'); i.src = {json.dumps('file://' + picture)}; }})")
        self.assertEqual(loaded, "refused")

    def test_12b_the_page_stops_starts_and_restarts_the_service(self):
        s = self.s
        runs = len(s.desktop_log_entries())
        outcome, stopped = self.page.invoke("stop_nimbrel")
        self.assertEqual((outcome, stopped["status"], stopped["alive"]), ("ok", "stopped", False))
        outcome, status = self.page.invoke("desktop_status")
        self.assertEqual((outcome, status["status"], status["alive"]), ("ok", "stopped", False),
                         "a stopped service is a reading, not an error")

        outcome, started = self.page.invoke("start_nimbrel")
        self.assertEqual((outcome, started["status"], started["alive"]), ("ok", "running", True))
        outcome, restarted = self.page.invoke("restart_nimbrel")
        self.assertEqual((outcome, restarted["status"], restarted["url"]),
                         ("ok", "running", f"http://127.0.0.1:{s.service_port()}"))
        self.assertEqual([e["args"][3] for e in s.desktop_log_entries()[runs:]], ["stop", "start", "stop", "start"])

        outcome, config = self.page.invoke("desktop_runtime_config")
        self.assertEqual((outcome, config["token"]), ("ok", s.read(s.runtime("zi-ver.token")).strip()),
                         "the page renews its token from the restarted service")


class QuitAndLaunchAgain(unittest.TestCase):
    def test_quit_exits_0_and_the_next_launch_reuses_the_service(self):
        s = Session()
        self.addCleanup(s.close)
        s.start_peers()
        s.launch()
        s.wait_notification("Nimbrel Runtime is running")
        wait_for("a visible window", s.visible_windows)
        s.choose_tray_item("Quit Nimbrel")
        self.assertEqual(s.wait_exit(), 0)
        self.assertNotIn("still not deleted", s.app_stderr(), "every web view is gone before the engine")
        self.assertTrue(port_open(s.service_port()), "the service outlives the program")
        log_before = s.read(s.runtime("desktop.log"))
        with open(s.debug_log, "w"):
            pass

        url = f"http://127.0.0.1:{s.service_port()}"
        s.launch()
        body = s.wait_notification_count("Nimbrel Runtime is running", 2)
        self.assertEqual(body, url)
        wait_for("a visible window", s.visible_windows)
        self.assertEqual(s.read(s.runtime("desktop.log")), log_before, "no service command ran")
        lines = s.read(s.debug_log).splitlines()
        self.assertIn(f"supervisor reuse {url}", lines)
        self.assertFalse(any(line.startswith("sidecar ") for line in lines))


if __name__ == "__main__":
    run_tests()
