#!/usr/bin/python3
"""Start-up and restart failures, with a fake `node` in front of the real one
that breaks the service's command line in one way each."""

import os
import subprocess
import unittest
import urllib.parse
import urllib.request

from harness import PROGRAM, ROOT, Session, run_tests, wait_for


class StartupFailures(unittest.TestCase):
    def launch_expecting_failure(self, mode):
        s = Session(fixture_mode=mode)
        self.addCleanup(s.close)
        s.start_peers()
        s.launch()
        code = s.wait_exit(timeout=60)
        return s, code

    def assert_nothing_shown(self, s):
        self.assertEqual(s.mapped_windows(), [], "no window was ever shown")
        self.assertEqual(s.events("tray-register"), [], "no tray icon was installed")
        self.assertEqual(s.notifications(), [])

    def test_a_service_that_never_becomes_ready_ends_start_up_before_any_window(self):
        s, code = self.launch_expecting_failure("never-ready")
        self.assertNotEqual(code, 0)
        self.assertIn("Nimbrel ZI Ver did not become ready.", s.app_stderr())
        self.assert_nothing_shown(s)
        self.assertEqual([e["args"][3] for e in s.desktop_log_entries()], ["start"])

    def test_a_service_that_writes_no_token_is_left_running_and_start_up_fails(self):
        s, code = self.launch_expecting_failure("no-token")
        self.assertNotEqual(code, 0)
        self.assertIn("Nimbrel ZI Ver token file was not created.", s.app_stderr())
        self.assertEqual(s.mapped_windows(), [], "no window was ever shown")
        self.assertEqual(s.events("tray-register"), [])
        self.assertTrue(s.service_alive(), "the service that started stays up")
        # The service was up before the token was read, so it was announced.
        self.assertEqual([summary for summary, _ in s.notifications()], ["Nimbrel Runtime is running"])


class WithoutADisplay(unittest.TestCase):
    def test_the_application_that_cannot_be_built_reports_it_and_starts_nothing(self):
        s = Session()
        self.addCleanup(s.close)
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"):
            s.env.pop(name, None)
        s.launch()
        code = s.wait_exit()
        self.assertEqual(code, 1, "a plain failure, not an abort")
        self.assertRegex(s.app_stderr(), r"(?m)^failed to run Nimbrel: \S")
        self.assertFalse(s.service_alive(), "nothing runs before the application exists")
        self.assertEqual(s.read(s.debug_log), "", "setup never ran")


class HeadlessStart(unittest.TestCase):
    def run_script(self, s, *args):
        env = dict(s.env, NIMBREL_DESKTOP_PROGRAM=PROGRAM)
        for name in ("DISPLAY", "WAYLAND_DISPLAY"):
            env.pop(name, None)
        return subprocess.run([os.path.join(ROOT, "scripts", "run"), *args], env=env, capture_output=True,
                              text=True, timeout=90)

    def test_make_run_without_a_display_starts_or_reuses_the_service_and_says_where_it_is(self):
        s = Session()
        self.addCleanup(s.close)
        s.env.pop("NIMBREL_HQ")
        s.env["VELMORA_HQ"] = s.hq  # the HQ as the desktop resolves it, down to the legacy name
        s.start_peers()
        run = self.run_script(s)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertTrue(s.service_alive())
        token = s.read(s.runtime("zi-ver.token")).strip()
        url = f"http://127.0.0.1:{s.service_port()}/#token={urllib.parse.quote(token, safe='')}"
        self.assertIn(f"\n    {url}\n", run.stdout)
        self.assertIn(s.hq, run.stdout)
        self.assertIn("--stop", run.stdout)
        with urllib.request.urlopen(url.split("#")[0], timeout=10) as page:
            self.assertIn("<div id=\"root\">", page.read().decode())
        self.assertEqual(s.mapped_windows(), [])
        self.assertEqual(s.notifications(), [])

        log = s.read(s.runtime("desktop.log"))
        again = self.run_script(s)
        self.assertEqual(again.returncode, 0, again.stderr)
        self.assertIn(url, again.stdout, "the running service is reused")
        self.assertEqual(s.read(s.runtime("desktop.log")), log)

        stop = self.run_script(s, "--stop")
        self.assertEqual(stop.returncode, 0, stop.stderr)
        self.assertFalse(s.service_alive())
        self.assertEqual([e["args"][3] for e in s.desktop_log_entries()], ["start", "stop"])


class RestartWithFailingStop(unittest.TestCase):
    def test_the_failure_is_announced_nothing_starts_and_the_window_comes_back(self):
        s = Session(fixture_mode="failing-stop")
        self.addCleanup(s.close)
        s.start_peers()
        s.launch()
        s.wait_notification("Nimbrel Runtime is running")
        (window_id, *_), = wait_for("a visible window", s.visible_windows)
        s.request_close(window_id)
        wait_for("the window to hide", lambda: not s.visible_windows())

        s.choose_tray_item("Restart Local Service")
        body = s.wait_notification("Nimbrel restart failed")
        self.assertEqual(body, "Nimbrel stop failed: zi-ver stop refused: the service is busy\n")
        wait_for("the window to come back", s.visible_windows)
        self.assertEqual([e["args"][3] for e in s.desktop_log_entries()], ["start", "stop"])
        self.assertNotIn("Nimbrel Runtime restarted", [summary for summary, _ in s.notifications()])
        self.assertTrue(s.service_alive())
        self.assertIsNone(s.app.poll())


class WithoutATray(unittest.TestCase):
    def test_closing_the_window_quits_when_no_tray_could_bring_it_back(self):
        s = Session()
        self.addCleanup(s.close)
        s.start_peers(tray=False)
        s.launch()
        s.wait_notification("Nimbrel Runtime is running")
        (window_id, *_), = wait_for("a visible window", s.visible_windows)
        s.request_close(window_id)
        self.assertEqual(s.wait_exit(), 0)
        self.assertTrue(s.service_alive(), "the service outlives the program")


if __name__ == "__main__":
    run_tests()
