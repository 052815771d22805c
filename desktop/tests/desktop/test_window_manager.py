#!/usr/bin/python3
"""Under a real window manager (openbox on the test's own display): a second
launch for the same HQ brings the first window back from the minimised state
and makes it the active window."""

import subprocess
import unittest

from harness import Session, run_tests, wait_for


def xdotool(*args):
    return subprocess.run(["xdotool", *args], capture_output=True, text=True).stdout.split()


def net_wm_state(window):
    return subprocess.run(["xprop", "-id", window, "_NET_WM_STATE"], capture_output=True, text=True).stdout


class UnderAWindowManager(unittest.TestCase):
    def setUp(self):
        self.wm = subprocess.Popen(["openbox", "--sm-disable"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: (self.wm.terminate(), self.wm.wait()))
        # A window manager owns the WM_S0 selection once it manages the screen.
        wait_for("the window manager", lambda: "_NET_SUPPORTING_WM_CHECK(WINDOW)" in subprocess.run(
            ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], capture_output=True, text=True).stdout)

    def test_a_second_launch_unminimises_and_activates_the_first_window(self):
        s = Session()
        self.addCleanup(s.close)
        s.start_peers()
        first = s.launch()
        s.wait_notification("Nimbrel Runtime is running")
        window = wait_for("the managed window", lambda: xdotool("search", "--onlyvisible", "--classname",
                                                               "nimbrel-desktop")[:1])[0]
        wait_for("the window to be active", lambda: xdotool("getactivewindow") == [window])

        xdotool("windowminimize", "--sync", window)
        wait_for("the window to be minimised", lambda: "_NET_WM_STATE_HIDDEN" in net_wm_state(window))
        # The window manager hands the focus on a moment after the window is hidden.
        wait_for("another window to be active", lambda: xdotool("getactivewindow") != [window])

        second = s.launch_again()
        self.assertEqual(second.wait(timeout=30), 0)
        wait_for("the window to be shown again", lambda: "_NET_WM_STATE_HIDDEN" not in net_wm_state(window))
        wait_for("the window to be active again", lambda: xdotool("getactivewindow") == [window])
        self.assertEqual(xdotool("search", "--onlyvisible", "--classname", "nimbrel-desktop"), [window])
        self.assertIsNone(first.poll())


if __name__ == "__main__":
    run_tests()
