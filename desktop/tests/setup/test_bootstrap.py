#!/usr/bin/python3
"""scripts/bootstrap in a copy of the checkout, with dpkg-query, apt-get, sudo
and npm played by programs that record their calls: on a machine that has
everything it calls neither apt-get nor npm; otherwise it installs exactly
what is missing, and runs `npm ci` only where the lock file changed."""

import os
import shutil
import subprocess
import tempfile
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))

# dpkg-query -W -f='${Package} ${db:Status-Status}\n' NAMES...: a line per known
# package, "no packages found" on standard error and status 1 for unknown names.
FAKE_DPKG_QUERY = r"""#!/bin/bash
echo "dpkg-query $*" >> "$CALLS"
declare -A unknown=() not_installed=()
while read -r name; do unknown[$name]=1; done < "$UNKNOWN"
while read -r name; do not_installed[$name]=1; done < "$NOT_INSTALLED"
rc=0
for name in "$@"; do
  [[ "$name" == -* ]] && continue
  if [[ -n "${unknown[$name]:-}" ]]; then
    echo "dpkg-query: no packages found matching $name" >&2; rc=1
  elif [[ -n "${not_installed[$name]:-}" ]]; then
    echo "$name not-installed"
  else
    echo "$name installed"
  fi
done
exit $rc
"""

RECORDER = """#!/bin/bash
echo "{name} $* @$PWD" >> "$CALLS"
"""

SUDO = """#!/bin/bash
echo "sudo $*" >> "$CALLS"
exec "$@"
"""


class Bootstrap(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="nimbrel-bootstrap-test-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.checkout = os.path.join(self.dir, "checkout")
        os.makedirs(os.path.join(self.checkout, "scripts"))
        shutil.copy(os.path.join(ROOT, "scripts", "bootstrap"), os.path.join(self.checkout, "scripts"))
        for project in (".", "nimbrel-zi-ver"):
            self.write_lock(project, '{"lockfileVersion": 3}\n', stamped=True)
        self.bin = os.path.join(self.dir, "bin")
        os.makedirs(self.bin)
        self.script("dpkg-query", FAKE_DPKG_QUERY)
        for name in ("apt-get", "npm"):
            self.script(name, RECORDER.format(name=name))
        self.script("sudo", SUDO)
        self.calls = os.path.join(self.dir, "calls")
        self.not_installed = os.path.join(self.dir, "not-installed")
        self.unknown = os.path.join(self.dir, "unknown")

    def script(self, name, text):
        path = os.path.join(self.bin, name)
        with open(path, "w") as f:
            f.write(text)
        os.chmod(path, 0o755)

    def write_lock(self, project, text, stamped):
        modules = os.path.join(self.checkout, project, "node_modules")
        os.makedirs(modules, exist_ok=True)
        with open(os.path.join(self.checkout, project, "package-lock.json"), "w") as f:
            f.write(text)
        if stamped:
            shutil.copy(os.path.join(self.checkout, project, "package-lock.json"),
                        os.path.join(modules, ".bootstrap-lock"))

    def bootstrap(self, not_installed=(), unknown=()):
        """The calls one run of bootstrap made, in order."""
        open(self.calls, "w").close()
        for path, names in ((self.not_installed, not_installed), (self.unknown, unknown)):
            with open(path, "w") as f:
                f.write("".join(n + "\n" for n in names))
        env = dict(os.environ, PATH=self.bin + os.pathsep + os.environ["PATH"], CALLS=self.calls,
                   NOT_INSTALLED=self.not_installed, UNKNOWN=self.unknown)
        result = subprocess.run([os.path.join(self.checkout, "scripts", "bootstrap")], env=env,
                                capture_output=True, text=True, timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(self.calls) as f:
            return [line.split()[0] if line.startswith("dpkg-query") else line.strip() for line in f]

    def apt_calls(self, calls):
        return [c.rsplit(" @", 1)[0] for c in calls if c.startswith("apt-get")]

    def test_with_everything_present_only_one_package_query_runs(self):
        self.assertEqual(self.bootstrap(), ["dpkg-query"])

    def test_installs_exactly_what_is_missing_virtual_and_unknown_names_included(self):
        calls = self.bootstrap(not_installed=["qt6-svg-dev"], unknown=["bubblewrap"])
        self.assertEqual(self.apt_calls(calls), [
            "apt-get update -qq",
            "apt-get install -y -qq --no-install-recommends qt6-svg-dev bubblewrap"])
        self.assertEqual(any(c.startswith("sudo") for c in calls), os.getuid() != 0, "sudo only when not root")

    def test_a_working_node_is_not_replaced_by_debians(self):
        calls = self.bootstrap(not_installed=["nodejs", "npm"])
        self.assertEqual(self.apt_calls(calls), [])

    def test_npm_ci_runs_only_where_the_lock_file_changed_and_once(self):
        self.write_lock("nimbrel-zi-ver", '{"lockfileVersion": 3, "changed": true}\n', stamped=False)
        calls = self.bootstrap()
        ui = os.path.join(self.checkout, "nimbrel-zi-ver")
        self.assertEqual([c for c in calls if c.startswith("npm")], [f"npm ci --no-audit --no-fund @{ui}"])
        self.assertEqual(self.bootstrap(), ["dpkg-query"], "the lock is stamped: no second npm ci")


if __name__ == "__main__":
    unittest.main(verbosity=2)
