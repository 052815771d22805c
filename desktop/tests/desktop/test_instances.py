#!/usr/bin/python3
"""Launches beside a running one: a second launch for the same HQ wakes the
first and ends, whatever form of the HQ's path it was given; another HQ runs
on its own; a lock left by an instance that died blocks nothing. Also the HQ
given only as --hq, and a relative HQ."""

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



class EveryFormOfTheHqPath(unittest.TestCase):
    def test_a_long_path_a_symlink_and_a_relative_path_all_wake_the_first_window(self):
        s = Session()
        self.addCleanup(s.close)
        # Long enough that the socket cannot sit beside the lock.
        s.hq = os.path.join(s.dir, "a-folder-with-a-rather-long-name-" * 3, "hq")
        s.env["NIMBREL_HQ"] = s.hq
        self.assertGreater(len(os.path.join(s.hq, "runtime", "desktop.sock")), 108)
        s.start_peers()
        s.launch()
        s.wait_notification("Nimbrel Runtime is running")
        s.page("nimbrel://localhost/")
        log = s.read(s.runtime("desktop.log"))
        alias = os.path.join(s.dir, "alias")
        os.symlink(s.hq, alias)
        parent = os.path.dirname(s.hq)
        for form, env, cwd in [("symbolic link", {"NIMBREL_HQ": alias}, None),
                               ("relative path", {"NIMBREL_HQ": "hq"}, parent),
                               ("relative --hq", {"NIMBREL_HQ": ""}, parent)]:
            with self.subTest(form):
                (window_id, *_), = wait_for("a visible window", s.visible_windows)
                s.request_close(window_id)
                wait_for("the window to hide", lambda: not s.visible_windows())
                args = ["--hq", "hq"] if form == "relative --hq" else []
                second = s.launch_again(*args, env=env, cwd=cwd)
                self.assertEqual(second.wait(timeout=30), 0)
                wait_for("the first window to come back", s.visible_windows, timeout=5)
        self.assertEqual(s.read(s.runtime("desktop.log")), log, "no service command ran")
        self.assertIsNone(s.app.poll())


class ARelativeHq(unittest.TestCase):
    def test_the_service_serves_the_folder_under_the_programs_working_directory(self):
        s = Session()
        self.addCleanup(s.close)
        s.start_peers()
        s.launch(env={"NIMBREL_HQ": os.path.basename(s.hq)}, cwd=os.path.dirname(s.hq))
        url = s.wait_notification("Nimbrel Runtime is running")
        self.assertEqual(url, f"http://127.0.0.1:{s.service_port()}")
        self.assertTrue(s.service_alive())
        page = s.page("nimbrel://localhost/")
        self.addCleanup(page.close)
        outcome, status = page.invoke("desktop_status")
        self.assertEqual((outcome, status["hq"], status["alive"]), ("ok", s.hq, True))


if __name__ == "__main__":
    run_tests()
