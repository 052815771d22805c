#!/usr/bin/python3
"""Launches beside a running one: a second launch for the same HQ wakes the
first and ends; another HQ runs on its own; a lock left by an instance that
died blocks nothing. Also the HQ given only as --hq."""

import os
import signal
import unittest

from harness import Session, run_tests, wait_for


class OneInstancePerHq(unittest.TestCase):
    def test_second_launches_wake_the_first_and_other_hqs_run_on_their_own(self):
        s = Session()
        self.addCleanup(s.close)
        del s.env["NIMBREL_HQ"]
        s.start_peers()
        first = s.launch("--hq", s.hq)
        url = s.wait_notification("Nimbrel Runtime is running")
        self.assertIn(f"default_hq arg {s.hq}", s.debug_lines())
        self.assertEqual(s.desktop_log_entries()[0]["args"][3:6], ["start", "--hq", s.hq])
        (window_id, *_), = wait_for("a visible window", s.visible_windows)
        s.page("nimbrel://localhost/")
        s.request_close(window_id)
        wait_for("the window to hide", lambda: not s.visible_windows())

        # The same HQ reached through a symbolic link and the environment.
        alias = os.path.join(s.dir, "alias")
        os.symlink(s.hq, alias)
        log = s.read(s.runtime("desktop.log"))
        second = s.launch_again(env={"NIMBREL_HQ": alias + "/"})
        self.assertEqual(second.wait(timeout=30), 0)
        wait_for("the first window to come back", s.visible_windows)
        self.assertEqual(s.read(s.runtime("desktop.log")), log, "no service command ran")
        self.assertEqual(s.notifications(), [("Nimbrel Runtime is running", url)], "no notice was sent")
        self.assertIsNone(first.poll())

        # Another HQ is another workspace.
        other_hq = os.path.join(s.dir, "other-hq")
        other = s.launch_again(env={"NIMBREL_HQ": other_hq})
        self.addCleanup(lambda: (other.terminate(), other.wait(), s.stop_service(other_hq)))
        wait_for("the other HQ's service", lambda: os.path.exists(os.path.join(other_hq, "runtime", "zi-ver.pid")))
        s.wait_notification_count("Nimbrel Runtime is running", 2)
        self.assertIsNone(other.poll())

        # An instance that died leaves its socket behind; the next launch is not blocked by it.
        first.send_signal(signal.SIGKILL)
        first.wait()
        self.assertTrue(os.path.exists(s.runtime("desktop.sock")))
        s.launch("--hq", s.hq)
        s.wait_notification_count("Nimbrel Runtime is running", 3)
        wait_for("a visible window", lambda: len(s.visible_windows()) >= 1)
        self.assertIsNone(s.app.poll())


if __name__ == "__main__":
    run_tests()
