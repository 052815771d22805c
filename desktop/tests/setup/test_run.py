#!/usr/bin/python3
"""scripts/run with the desktop program played by a stand-in: it hands over the
arguments (--headless without a display), keeps the program's exit status, and
a failure names the Node.js that the checkout's service runs on."""

import os
import subprocess
import tempfile
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))

PROGRAM = """#!/bin/bash
echo "program $*"
exit "$EXIT_CODE"
"""

NODE = """#!/bin/bash
echo v99.1.0
"""


class Run(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory(prefix="nimbrel-run-test-")
        self.addCleanup(self.dir.cleanup)
        self.program = self.script("program", PROGRAM)
        self.bin = os.path.join(self.dir.name, "bin")
        self.script(os.path.join("bin", "node"), NODE)

    def script(self, name, text):
        path = os.path.join(self.dir.name, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)
        os.chmod(path, 0o755)
        return path

    def run_script(self, args, exit_code, display):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env.update(NIMBREL_DESKTOP_PROGRAM=self.program, EXIT_CODE=str(exit_code),
                   PATH=self.bin + os.pathsep + env["PATH"])
        if display:
            env["DISPLAY"] = ":99"
        return subprocess.run([os.path.join(ROOT, "scripts", "run"), *args], env=env, capture_output=True,
                              text=True, timeout=30)

    def test_hands_over_and_names_the_node_only_on_failure(self):
        pinned = os.path.join(ROOT, ".node", "bin", "node")
        node = pinned if os.access(pinned, os.X_OK) else os.path.join(self.bin, "node")
        version = subprocess.run([node, "--version"], capture_output=True, text=True).stdout.strip()
        cases = [
            (["--hq", "/x"], True, 0, "program --hq /x"),
            (["--hq", "/x"], True, 3, "program --hq /x"),
            ([], False, 4, "program --headless"),
            (["--stop"], False, 5, "program --stop"),
        ]
        for args, display, code, handed in cases:
            with self.subTest(args=args, code=code):
                result = self.run_script(args, code, display)
                self.assertEqual(result.returncode, code)
                self.assertEqual(result.stdout, handed + "\n")
                failure = f"exited with status {code}; the service runs on Node.js {version} at {node}"
                self.assertEqual(failure in result.stderr, code != 0, result.stderr)


if __name__ == "__main__":
    unittest.main(verbosity=2)
