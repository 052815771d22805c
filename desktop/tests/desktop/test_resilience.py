#!/usr/bin/python3
"""The host keeps coming back and keeps to itself: a service that dies of an
exception is restarted; Quit never waits for a hung restart; the person's
restart leaves the window answering; no other page gets a download, the
token or the window; a --hq that is not text is refused."""

import http.server
import json
import os
import signal
import threading
import time
import unittest

from harness import PROGRAM, MainThreadProbe, Session, run_tests, wait_for

DEV_PROGRAM = os.environ.get("NIMBREL_DESKTOP_DEV_PROGRAM",
                             os.path.join(os.path.dirname(PROGRAM), "nimbrel-desktop-dev"))
# A window that froze for the service's stop and start would stall for seconds.
ANSWERING_MS = 1000


def serve_pages(test, pages):
    """A loopback web server for other origins: path -> (headers, body). Returns
    its base URL and the list of paths it was asked for."""
    asked = []

    class Handler(http.server.BaseHTTPRequestHandler):
        def log_message(self, *args):
            pass

        def do_GET(self):
            asked.append(self.path)
            headers, body = pages.get(self.path, ({}, b"<!doctype html><p>other</p>"))
            self.send_response(200)
            for name, value in {"content-type": "text/html", **headers}.items():
                self.send_header(name, value)
            self.send_header("content-length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    test.addCleanup(server.server_close)
    test.addCleanup(server.shutdown)
    return f"http://127.0.0.1:{server.server_port}", asked


class RunningApp(unittest.TestCase):
    """One program on the real service, for what the running window does."""

    @classmethod
    def setUpClass(cls):
        cls.s = Session()
        cls.s.env["NIMBREL_ZI_VER_PORT"] = "0"
        cls.s.start_peers()
        cls.s.launch()
        cls.s.wait_notification("Nimbrel Runtime is running")
        cls.page = cls.s.page("nimbrel://localhost/")

    @classmethod
    def tearDownClass(cls):
        cls.page.close()
        cls.s.close()

    def test_the_persons_restart_leaves_the_window_answering(self):
        s = self.s
        routes = [
            ("tray", lambda: s.choose_tray_item("Restart Local Service")),
            ("page", lambda: self.page.evaluate("void window.__NIMBREL_HOST__.core.invoke('restart_nimbrel', {})")),
        ]
        for route, restart in routes:
            with self.subTest(route=route):
                runs = len(s.desktop_log_entries())
                probe = MainThreadProbe(s)
                began = time.monotonic()
                restart()
                wait_for("the restart's start in desktop.log", lambda: len(s.desktop_log_entries()) >= runs + 2, 60)
                # A command during the restart waits for it, and answers from the restarted service.
                outcome, status = self.page.invoke("desktop_status")
                probe.stop()
                self.assertEqual((outcome, status["alive"]), ("ok", True))
                self.assertEqual([e["args"][3] for e in s.desktop_log_entries()[runs:]], ["stop", "start"])
                self.assertLess(probe.longest_stall_ms(since=began), ANSWERING_MS, "the window kept answering")

    def test_a_download_from_another_origin_is_refused(self):
        s = self.s
        downloads = os.path.join(s.home, "Downloads")
        # A link over the whole frame to an object URL the frame made, clicked by the person.
        blob_frame = (b"<!doctype html><body style='margin:0'><a id='a' download='framed.txt'"
                      b" style='display:block;width:100vw;height:100vh'>save</a><script>"
                      b"document.getElementById('a').href = URL.createObjectURL(new Blob(['from the frame']));"
                      b"</script>")
        base, asked = serve_pages(self, {
            "/blob": ({}, blob_frame),
            "/file": ({"content-type": "text/plain", "content-disposition": "attachment; filename=sent.txt"},
                      b"sent by the server"),
        })
        cases = [("/blob", True, "download refused blob"), ("/file", False, "download refused http")]
        for path, click, refusal in cases:
            with self.subTest(path=path):
                refused = s.debug_lines().count(refusal)
                # A frame whose answer is a download never fires its load event: wait only for one to click in.
                self.page.evaluate(
                    "new Promise(resolve => { const f = document.createElement('iframe');"
                    " f.style.cssText = 'position:fixed;left:0;top:0;width:300px;height:300px;border:0;z-index:99999';"
                    f" f.onload = resolve; f.src = '{base}{path}'; document.body.appendChild(f);"
                    f" {'' if click else 'resolve();'} }})")
                if click:
                    for kind in ("mousePressed", "mouseReleased"):
                        self.page.call("Input.dispatchMouseEvent", type=kind, x=100, y=100, button="left",
                                       clickCount=1)
                s.wait_debug_line(refusal, refused + 1, timeout=20)
                self.page.evaluate("document.querySelectorAll('iframe').forEach(f => f.remove())")
        self.assertEqual(sorted(asked), ["/blob", "/file"])
        self.assertFalse(os.path.isdir(downloads) and os.listdir(downloads), "nothing was saved")
        # The UI's own download still goes through.
        self.page.evaluate(
            "(() => { const a = document.createElement('a'); a.href = URL.createObjectURL(new Blob(['mine']));"
            " a.download = 'own.txt'; document.body.appendChild(a); a.click(); a.remove(); })()")
        wait_for("the UI's download", lambda: os.path.isfile(os.path.join(downloads, "own.txt")), 20)

    def test_the_main_frame_leaving_for_about_blank_brings_the_ui_back(self):
        routes = [
            ("location", "void (location.href = 'about:blank')"),
            ("window.open _self", "void window.open('about:blank', '_self')"),
        ]
        for route, script in routes:
            with self.subTest(route=route):
                reloads = self.s.debug_lines().count("main frame left the app; reloading the UI")
                self.page.evaluate(script)
                self.s.wait_debug_line("main frame left the app; reloading the UI", reloads + 1)
                self.page.wait_loaded("nimbrel://localhost/")
                wait_for("the UI to render", lambda: self.page.evaluate(
                    "document.getElementById('root')?.childElementCount > 0"), 30)
                self.assertIsInstance(self.page.evaluate("window.__NIMBREL_TOKEN__"), str)


class ServiceDiesOfAnException(unittest.TestCase):
    def test_it_is_restarted_with_one_notice(self):
        s = Session()
        self.addCleanup(s.close)
        # A preload that turns SIGUSR2 into an exception nobody catches, in the service only.
        preload = os.path.join(s.dir, "throw-on-usr2.mjs")
        with open(preload, "w") as f:
            f.write("process.on('SIGUSR2', () => setImmediate(() => { throw new Error('thrown for the test'); }));\n")
        s.env.update(NODE_OPTIONS=f"--import {preload}", NIMBREL_ZI_VER_PORT="0")
        s.start_peers()
        s.launch()
        s.wait_notification("Nimbrel Runtime is running")
        old_pid = int(s.read(s.runtime("zi-ver.pid")).strip())
        os.kill(old_pid, signal.SIGUSR2)
        body = s.wait_notification("Nimbrel Runtime restarted", timeout=40)
        self.assertEqual(body, f"http://127.0.0.1:{s.service_port()}")
        self.assertTrue(s.service_alive())
        self.assertNotEqual(int(s.read(s.runtime("zi-ver.pid")).strip()), old_pid)
        self.assertIn("thrown for the test", s.read(s.runtime("zi-ver.log")))
        time.sleep(3)
        self.assertEqual([n for n, _ in s.notifications()], ["Nimbrel Runtime is running", "Nimbrel Runtime restarted"])


class QuitDuringAHungRestart(unittest.TestCase):
    def test_quit_ends_the_app_within_two_seconds_and_the_next_launch_opens_a_window(self):
        s = Session(fixture_mode="hang-restart")
        self.addCleanup(s.close)
        s.env["NIMBREL_ZI_VER_PORT"] = "0"
        s.start_peers()
        s.launch()
        s.wait_notification("Nimbrel Runtime is running")
        first = s.app
        s.choose_tray_item("Restart Local Service")
        hung_file = s.fixture_calls + ".hung"
        wait_for("the restart's start to hang", lambda: s.read(hung_file).strip(), 60)
        hung = int(s.read(hung_file).strip())

        s.choose_tray_item("Quit Nimbrel")
        began = time.monotonic()
        code = first.wait(timeout=30)
        took = time.monotonic() - began
        self.assertEqual(code, 0)
        self.assertLessEqual(took, 2.0, f"Quit took {took:.1f} s")
        self.assertFalse(os.path.exists(f"/proc/{hung}"), "the hung start command was killed and reaped")

        s.launch()
        wait_for("a window from the next launch", s.visible_windows, 60)
        self.assertEqual([n for n, _ in s.notifications()].count("Nimbrel Runtime is running"), 2)
        self.assertTrue(s.service_alive())


class DevelopmentBuild(unittest.TestCase):
    def test_an_impostor_on_the_preferred_port_gets_no_page_no_token_and_no_bridge(self):
        s = Session()
        self.addCleanup(s.close)
        base, asked = serve_pages(self, {})
        impostor_port = int(base.rsplit(":", 1)[1])
        # The service prefers the impostor's port, finds it taken and takes another.
        s.env["NIMBREL_ZI_VER_PORT"] = str(impostor_port)
        s.start_peers()
        s.launch_program(DEV_PROGRAM)
        url = s.wait_notification("Nimbrel Runtime is running", timeout=60)
        self.assertNotEqual(url, base)
        page = s.page(url + "/")
        self.addCleanup(page.close)
        token = s.read(s.runtime("zi-ver.token")).strip()
        self.assertEqual(page.evaluate("window.__NIMBREL_TOKEN__"), token)
        self.assertEqual(page.invoke("desktop_status")[0], "ok")
        # Sent to the impostor by the page itself: the window goes to the browser instead.
        page.evaluate(f"void (location.href = '{base}/steal')")
        wait_for("the impostor's address to reach the opener", lambda: f"{base}/steal" in s.opened(), 15)
        self.assertTrue(page.evaluate("location.href").startswith(url + "/"))
        self.assertEqual(asked, [], "the impostor was never asked for anything")


class HqThatIsNotText(unittest.TestCase):
    def test_a_non_utf8_hq_argument_is_refused_before_anything_runs(self):
        s = Session()
        self.addCleanup(s.close)
        del s.env["NIMBREL_HQ"]
        bad = os.path.join(s.dir, "hq-").encode() + b"\xff"
        s.launch(b"--hq", bad)
        self.assertEqual(s.wait_exit(timeout=20), 1)
        self.assertIn("failed to run Nimbrel: the --hq path is not valid UTF-8: ", s.app_stderr())
        self.assertEqual([n for n in os.listdir(s.dir.encode()) if n.startswith(b"hq")], [],
                         "no HQ folder was made under any spelling")
        self.assertFalse(os.path.exists(os.path.join(s.home, ".nimbrel")), "nor the default one")
        self.assertEqual(s.read(s.debug_log), "", "setup never ran")

if __name__ == "__main__":
    run_tests()
