#!/usr/bin/python3
"""An installed copy (cmake --install into a temporary prefix) runs the
service it carries, in bundled mode, without the checkout's Node.js."""

import filecmp
import os
import subprocess
import unittest

from harness import ROOT, Session, run_tests, wait_for

BUILD_DIR = os.environ.get("NIMBREL_DESKTOP_BUILD_DIR")

NO_NODE = """#!/bin/bash
echo "the installed program must not run the node on PATH" >&2
exit 1
"""


class Installed(unittest.TestCase):
    def test_an_installed_copy_runs_its_bundled_service_and_shows_the_ui(self):
        s = Session()
        self.addCleanup(s.close)
        prefix = os.path.join(s.dir, "prefix")
        install = subprocess.run(["cmake", "--install", BUILD_DIR, "--prefix", prefix], capture_output=True, text=True)
        self.assertEqual(install.returncode, 0, install.stderr)
        for path in ["bin/nimbrel-desktop", "share/applications/app.nimbrel.Nimbrel.desktop",
                     "share/icons/hicolor/512x512/apps/app.nimbrel.Nimbrel.png",
                     "lib/nimbrel-desktop/desktop/sidecar/generated/node/bin/node",
                     "lib/nimbrel-desktop/desktop/sidecar/generated/dist/cli.js",
                     "lib/nimbrel-desktop/desktop/sidecar/generated/zi-ver/index.html"]:
            self.assertTrue(os.path.exists(os.path.join(prefix, path)), path)

        pinned = os.path.join(ROOT, ".node", "bin", "node")
        if os.path.exists(pinned):
            bundled = os.path.join(prefix, "lib/nimbrel-desktop/desktop/sidecar/generated/node/bin/node")
            self.assertTrue(filecmp.cmp(bundled, pinned, shallow=False), "the bundle carries the pinned Node.js")

        s._write_script("node", NO_NODE)
        s.start_peers()
        s.launch_program(os.path.join(prefix, "bin", "nimbrel-desktop"))
        url = s.wait_notification("Nimbrel Runtime is running")
        generated = os.path.join(prefix, "lib", "nimbrel-desktop", "desktop", "sidecar", "generated")
        entry, = s.desktop_log_entries()
        self.assertEqual(entry["mode"], "bundled")
        self.assertEqual(entry["command"], os.path.join(generated, "node", "bin", "node"))
        self.assertEqual(entry["args"][-2:], ["--source", os.path.join(generated, "zi-ver")])

        page = s.page("nimbrel://localhost/")
        self.addCleanup(page.close)
        outcome, status = page.invoke("desktop_status")
        self.assertEqual((outcome, status["sidecar_mode"], status["url"]), ("ok", "bundled", url))
        wait_for("the UI to render", lambda: page.evaluate("document.getElementById('root').childElementCount > 0"))
        s.stop_app()
        self.assertTrue(s.service_alive())


if __name__ == "__main__":
    run_tests()
