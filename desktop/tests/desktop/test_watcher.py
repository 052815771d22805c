#!/usr/bin/python3
"""The service that dies under the running app comes back by itself, without
a reload of the page and without freezing the window; one stopped on purpose
stays stopped, also after a failed try; one that dies at every start gets
three tries and one failure notice, and so does a fourth death after three
good restarts."""

import os
import signal
import time
import unittest

from harness import MainThreadProbe, Session, run_tests, wait_for

# Long enough for the watcher to have looked twice and waited out a first try.
QUIET = 6


def kill_service(s):
    os.kill(int(s.read(s.runtime("zi-ver.pid")).strip()), signal.SIGKILL)


def starts(s):
    return [e["args"][3] for e in s.desktop_log_entries()].count("start")


class ServiceComesBack(unittest.TestCase):
    def test_a_killed_service_comes_back_and_one_stopped_on_purpose_stays_stopped(self):
        s = Session()
        self.addCleanup(s.close)
        s.start_peers()
        s.launch()
        s.wait_notification("Nimbrel Runtime is running")
        page = s.page("nimbrel://localhost/")
        self.addCleanup(page.close)
        (window_id, *_), = wait_for("a visible window", s.visible_windows)
        s.request_close(window_id)
        wait_for("the window to hide", lambda: not s.visible_windows())
        old_token = page.evaluate("window.__NIMBREL_TOKEN__")

        probe = MainThreadProbe(s)
        self.addCleanup(probe.stop)
        kill_service(s)
        s.wait_debug_line("watcher restart try")
        # A command during the try waits for it, and answers from the restarted service.
        outcome, status = page.invoke("desktop_status")
        self.assertEqual((outcome, status["status"], status["alive"]), ("ok", "running", True))
        body = s.wait_notification("Nimbrel Runtime restarted", timeout=30)
        probe.stop()
        # Run on the main thread, the start froze it for the whole service start (seconds).
        self.assertLess(probe.longest_stall_ms(), 1000, "the window kept answering during the restart")
        self.assertEqual(body, f"http://127.0.0.1:{s.service_port()}")
        self.assertTrue(s.service_alive())
        token = s.read(s.runtime("zi-ver.token")).strip()
        self.assertNotEqual(token, old_token)
        wait_for("the page to get the new token", lambda: page.evaluate("window.__NIMBREL_TOKEN__") == token, 10)
        self.assertEqual(page.evaluate("window.__NIMBREL_API_BASE__"), body)
        self.assertEqual(page.evaluate("window.__NIMBREL_DESKTOP_CONFIG__.token"), token)
        self.assertEqual(page.evaluate(
            "fetch(window.__NIMBREL_API_BASE__ + '/api/snapshot',"
            " {headers: {'x-nimbrel-token': window.__NIMBREL_TOKEN__}}).then(r => r.status)"), 200)
        self.assertEqual(s.visible_windows(), [], "a restart in the background shows no window")

        # Stopped from the UI: stays stopped.
        self.assertEqual(page.invoke("stop_nimbrel")[0], "ok")
        runs = len(s.desktop_log_entries())
        time.sleep(QUIET)
        self.assertFalse(s.service_alive())
        self.assertEqual(len(s.desktop_log_entries()), runs)

        # Started again from the UI, then stopped by the service's own command: stays stopped too.
        self.assertEqual(page.invoke("start_nimbrel")[0], "ok")
        s.stop_service()
        runs = len(s.desktop_log_entries())
        time.sleep(QUIET)
        self.assertFalse(s.service_alive())
        self.assertEqual(len(s.desktop_log_entries()), runs)
        self.assertEqual([n for n, _ in s.notifications()].count("Nimbrel Runtime restarted"), 1)
        self.assertIsNone(s.app.poll())


class DiesAtEveryStart(unittest.TestCase):
    def test_three_tries_one_failure_notice_then_quiet(self):
        s = Session(fixture_mode="fail-restart")
        self.addCleanup(s.close)
        s.start_peers()
        s.launch()
        s.wait_notification("Nimbrel Runtime is running")
        began = time.monotonic()
        kill_service(s)
        body = s.wait_notification("Nimbrel restart failed", timeout=40)
        took = time.monotonic() - began
        # A start that fails in development mode also names the Node.js it ran.
        self.assertRegex(body, r"\ANimbrel sidecar failed: zi-ver start refused: the port is taken\n(Node\.js: \S+)?\Z")
        self.assertEqual(starts(s), 1 + 3)
        self.assertGreaterEqual(took, 1 + 2 + 4, "the tries wait 1 s, 2 s and 4 s")
        time.sleep(QUIET)
        self.assertEqual(starts(s), 1 + 3, "no try after the failure notice")
        summaries = [n for n, _ in s.notifications()]
        self.assertEqual(summaries, ["Nimbrel Runtime is running", "Nimbrel restart failed"])
        self.assertIsNone(s.app.poll())

    def test_a_stop_after_a_failed_try_is_respected(self):
        s = Session(fixture_mode="fail-restart")
        self.addCleanup(s.close)
        s.start_peers()
        s.launch()
        s.wait_notification("Nimbrel Runtime is running")
        kill_service(s)
        s.wait_debug_line("watcher restart failed")
        # What the service's own stop does to a service that has died: its pid file goes.
        os.remove(s.runtime("zi-ver.pid"))
        time.sleep(QUIET)
        self.assertEqual(starts(s), 1 + 1, "no try after the stop")
        self.assertNotIn("Nimbrel restart failed", [n for n, _ in s.notifications()])
        self.assertIsNone(s.app.poll())


class KeepsDying(unittest.TestCase):
    def test_a_fourth_death_within_five_minutes_is_announced_at_once(self):
        s = Session()
        self.addCleanup(s.close)
        s.start_peers()
        s.launch()
        s.wait_notification("Nimbrel Runtime is running")
        for restarts in (1, 2, 3):
            wait_for("the service", s.service_alive)
            kill_service(s)
            s.wait_notification_count("Nimbrel Runtime restarted", restarts, timeout=40)
        wait_for("the service", s.service_alive)
        kill_service(s)
        body = s.wait_notification("Nimbrel restart failed", timeout=15)
        self.assertIn("3 restarts within five minutes", body)
        self.assertEqual(starts(s), 1 + 3, "no fourth try")
        self.assertIsNone(s.app.poll())


if __name__ == "__main__":
    run_tests()
