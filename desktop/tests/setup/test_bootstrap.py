#!/usr/bin/python3
"""scripts/bootstrap in a copy of the checkout, with dpkg-query, apt-get, sudo,
node and npm played by programs that record their calls: on a machine that has
everything it calls neither apt-get nor npm; otherwise it installs exactly
what is missing, the pinned Node.js once (from the tarballs `npm pack` fetches),
and runs `npm ci` on that Node.js only where the lock file or the Node.js changed."""

import os
import shutil
import subprocess
import tempfile
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
with open(os.path.join(ROOT, ".node-version")) as version_file:
    NODE_VERSION = version_file.read().strip()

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

# The machine's own node: only its version matters; without one, it does not run.
SYSTEM_NODE = """#!/bin/bash
[[ -n "$SYSTEM_NODE_VERSION" ]] || exit 127
echo "$SYSTEM_NODE_VERSION"
"""

# The machine's npm. `npm pack NAME@VERSION...` writes NAME-VERSION.tgz here, laid out as the
# registry's packages are (package/...), from the stand-ins in $PACKAGES/NAME; FAIL_PACK makes it
# fail as without a network.
SYSTEM_NPM = r"""#!/bin/bash
echo "npm $* @$PWD" >> "$CALLS"
[[ "$1" == pack ]] || exit 0
if [[ -n "$FAIL_PACK" ]]; then echo "npm error code ENETUNREACH" >&2; exit 1; fi
for spec in "$@"; do
  [[ "$spec" == *@* ]] || continue
  name=${spec%@*} version=${spec##*@}
  tar -czf "$name-$version.tgz" -C "$PACKAGES/$name" package
done
"""

# What the pinned Node.js and npm tarballs hold, reduced to what bootstrap runs.
PINNED_NODE = """#!/bin/bash
echo "v{version}"
"""
PINNED_NPM = """#!/bin/bash
echo "pinned-npm $* @$PWD nodedir=$npm_config_nodedir" >> "$CALLS"
"""


class Bootstrap(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="nimbrel-bootstrap-test-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.checkout = os.path.join(self.dir, "checkout")
        os.makedirs(os.path.join(self.checkout, "scripts"))
        shutil.copy(os.path.join(ROOT, "scripts", "bootstrap"), os.path.join(self.checkout, "scripts"))
        shutil.copy(os.path.join(ROOT, ".node-version"), self.checkout)
        self.runtime = os.path.join(self.checkout, ".node")
        self.bin = os.path.join(self.dir, "bin")
        os.makedirs(self.bin)
        self.script(self.bin, "dpkg-query", FAKE_DPKG_QUERY)
        self.script(self.bin, "apt-get", RECORDER.format(name="apt-get"))
        self.script(self.bin, "sudo", SUDO)
        self.script(self.bin, "node", SYSTEM_NODE)
        self.script(self.bin, "npm", SYSTEM_NPM)
        self.packages = os.path.join(self.dir, "packages")
        arch = {"x86_64": "x64", "aarch64": "arm64"}[os.uname().machine]
        self.script(os.path.join(self.packages, f"node-linux-{arch}", "package", "bin"), "node",
                    PINNED_NODE.format(version=NODE_VERSION))
        for name in ("npm-cli.js", "npx-cli.js"):
            self.script(os.path.join(self.packages, "npm", "package", "bin"), name, PINNED_NPM)
        self.calls = os.path.join(self.dir, "calls")
        self.not_installed = os.path.join(self.dir, "not-installed")
        self.unknown = os.path.join(self.dir, "unknown")
        for project in (".", "nimbrel-zi-ver"):
            self.write_lock(project, '{"lockfileVersion": 3}\n', stamped_for=NODE_VERSION)

    def script(self, folder, name, text):
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, name)
        with open(path, "w") as f:
            f.write(text)
        os.chmod(path, 0o755)

    def write_lock(self, project, text, stamped_for):
        """A lock file; its stamp says `npm ci` ran for it on that Node.js version (None: never)."""
        modules = os.path.join(self.checkout, project, "node_modules")
        os.makedirs(modules, exist_ok=True)
        with open(os.path.join(self.checkout, project, "package-lock.json"), "w") as f:
            f.write(text)
        if stamped_for:
            with open(os.path.join(modules, ".bootstrap-lock"), "w") as f:
                f.write(f"{text}node v{stamped_for}\n")

    def run_bootstrap(self, not_installed=(), unknown=(), system_node="v20.20.2", fail_pack=False):
        """One run of bootstrap: its result and the calls it made, in order."""
        open(self.calls, "w").close()
        for path, names in ((self.not_installed, not_installed), (self.unknown, unknown)):
            with open(path, "w") as f:
                f.write("".join(n + "\n" for n in names))
        env = dict(os.environ, PATH=self.bin + os.pathsep + os.environ["PATH"], CALLS=self.calls,
                   NOT_INSTALLED=self.not_installed, UNKNOWN=self.unknown, PACKAGES=self.packages,
                   SYSTEM_NODE_VERSION=system_node, FAIL_PACK="1" if fail_pack else "")
        env.pop("npm_config_nodedir", None)
        result = subprocess.run([os.path.join(self.checkout, "scripts", "bootstrap")], env=env,
                                capture_output=True, text=True, timeout=60)
        with open(self.calls) as f:
            calls = [line.split()[0] if line.startswith("dpkg-query") else line.strip() for line in f]
        return result, calls

    def bootstrap(self, **options):
        """The calls of one successful run of bootstrap, with the pinned Node.js installed first."""
        if not os.path.exists(self.runtime):
            self.run_bootstrap()
        result, calls = self.run_bootstrap(**options)
        self.assertEqual(result.returncode, 0, result.stderr)
        return calls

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

    def test_npm_ci_runs_on_the_pinned_node_only_where_the_lock_file_changed_and_once(self):
        self.bootstrap()
        self.write_lock("nimbrel-zi-ver", '{"lockfileVersion": 3, "changed": true}\n', stamped_for=None)
        calls = self.bootstrap()
        ui = os.path.join(self.checkout, "nimbrel-zi-ver")
        self.assertEqual([c for c in calls if "npm" in c],
                         [f"pinned-npm ci --no-audit --no-fund @{ui} nodedir={self.runtime}"])
        self.assertEqual(self.bootstrap(), ["dpkg-query"], "the lock is stamped: no second npm ci")

    def test_a_lock_installed_for_another_node_is_installed_again(self):
        self.bootstrap()
        for project in (".", "nimbrel-zi-ver"):
            self.write_lock(project, '{"lockfileVersion": 3}\n', stamped_for="20.20.2")
        calls = self.bootstrap()
        self.assertEqual([c.split(" @")[1] for c in calls if c.startswith("pinned-npm ci")],
                         [f"{self.checkout} nodedir={self.runtime}",
                          f"{self.checkout}/nimbrel-zi-ver nodedir={self.runtime}"])

    def test_the_pinned_node_is_installed_once_and_not_again(self):
        result, calls = self.run_bootstrap()
        self.assertEqual(result.returncode, 0, result.stderr)
        packs = [c for c in calls if c.startswith("npm pack")]
        self.assertEqual(len(packs), 1, calls)
        self.assertIn("node-linux-", packs[0])
        self.assertIn(f"@{NODE_VERSION} npm@", packs[0])
        node = os.path.join(self.runtime, "bin", "node")
        self.assertEqual(subprocess.run([node, "--version"], capture_output=True, text=True).stdout,
                         f"v{NODE_VERSION}\n")
        self.assertTrue(os.access(os.path.join(self.runtime, "bin", "npm"), os.X_OK))
        self.assertFalse(os.path.exists(self.runtime + ".partial"))
        self.assertEqual(self.bootstrap(), ["dpkg-query"], "installed: no network, no npm")

    def test_without_the_pinned_node_only_a_supported_node_may_stand_in(self):
        # The stamps name the pinned Node.js: one that stands in reinstalls both projects.
        cases = [
            ("v18.20.4", 1, "Node.js (v18.20.4, ", 0),
            ("v20.20.2", 1, "is too old: Nimbrel needs Node.js 24 or newer", 0),
            ("", 1, "this machine has no Node.js that runs: Nimbrel needs", 0),
            ("v24.11.0", 0, "going on with this machine's Node.js v24.11.0", 2),
        ]
        for version, code, message, installs in cases:
            with self.subTest(version):
                result, calls = self.run_bootstrap(system_node=version, fail_pack=True)
                self.assertEqual(result.returncode, code, result.stderr)
                self.assertIn(message, result.stderr)
                self.assertIn(f"Node.js {NODE_VERSION} could not be fetched", result.stderr)
                self.assertFalse(os.path.exists(self.runtime))
                self.assertFalse(os.path.exists(self.runtime + ".partial"))
                self.assertEqual(len([c for c in calls if c.startswith("npm ci")]), installs, calls)


if __name__ == "__main__":
    unittest.main(verbosity=2)
