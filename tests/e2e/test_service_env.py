"""End-to-end tests of the end-to-end set-up itself: whichever of the service's fixed paths
the machine has, each one leads a program in the private mount namespace to the test's own
directory, and nothing is made on the machine; and a test that errs shows what the service
logged. The machine's states are made in an outer private mount namespace in which the
directories above the fixed paths (/etc, /var/lib and /opt on most machines) are overlaid, so
the machine itself is never touched.
Run as root: python3 test_service_env.py <source dir> <build dir>."""

import contextlib
import io
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import unittest

from service_env import (FIXED_DIRS, ServiceEnvironment, ShowsServiceLog, fixed_path_parents,
                         overlay_mount, paths_in)

SOURCE_DIR = BUILD_DIR = None

# Run in the outer namespace: makes the set-up's mounts, removes the fixed paths that go
# meanwhile (argv[3]), lays the mounts in a namespace of their own, writes a file through
# each fixed path there, and prints the exit status, what each test directory then holds and
# which of the paths that went are back on the machine.
PROBE = """
import json, os, subprocess, sys
sys.path.insert(0, os.path.join(sys.argv[1], "tests", "e2e"))
from service_env import FIXED_DIRS, ServiceEnvironment
env = ServiceEnvironment(sys.argv[1], sys.argv[2])
try:
    script = env.mount_script()
    gone = json.loads(sys.argv[3])
    for key in gone:
        os.rmdir(FIXED_DIRS[key])
    writes = " && ".join("touch %s/probe" % path for path in FIXED_DIRS.values())
    done = subprocess.run(["unshare", "--mount", "--propagation", "private", "--", "sh", "-c",
                           script + " && " + writes])
    print(json.dumps([done.returncode, {key: sorted(os.listdir(directory))
                                        for key, directory in env.dirs.items()},
                      [key for key in gone if os.path.exists(FIXED_DIRS[key])]]))
finally:
    env.close()
"""

# Which fixed paths the machine has when the set-up looks: none, all, each alone and all but
# each; and which of them go before the set-up mounts: none, or all of them.
EVERY = tuple(FIXED_DIRS)
MACHINE_STATES = ([((), ()), (EVERY, ()), (EVERY, EVERY)] +
                  [((key,), ()) for key in FIXED_DIRS] +
                  [(tuple(k for k in FIXED_DIRS if k != key), ()) for key in FIXED_DIRS])


class MountLayoutTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="trfinger-layout-")

    def tearDown(self):
        shutil.rmtree(self.root, ignore_errors=True)

    def probe(self, present, gone, case):
        """Runs the probe on a machine that has the fixed paths of `present`, of which those
        of `gone` go meanwhile; its exit status, what each test directory held, the paths
        that went and came back, and what else reached the machine beyond the paths made
        for the case."""
        outer = {}
        steps = []
        for target in sorted(fixed_path_parents()):
            layer = os.path.join(self.root, case + target.replace("/", "-"))
            steps.append(overlay_mount(target, layer))
            outer[target] = os.path.join(layer, "upper")
        steps += ["mkdir -p " + shlex.quote(FIXED_DIRS[key]) for key in present]
        steps.append("exec /usr/bin/python3 -c %s %s %s %s" % (
            shlex.quote(PROBE), shlex.quote(SOURCE_DIR), shlex.quote(BUILD_DIR),
            shlex.quote(json.dumps(gone))))
        done = subprocess.run(["unshare", "--mount", "--propagation", "private", "--", "sh",
                               "-c", " && ".join(steps)], capture_output=True, text=True,
                              timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)
        status, found, back = json.loads(done.stdout.splitlines()[-1])
        made = {os.path.relpath(FIXED_DIRS[key], target)
                for key in present for target in outer
                if FIXED_DIRS[key].startswith(target.rstrip("/") + "/")}
        reached = [os.path.join(target, p) for target, upper in outer.items()
                   for p in paths_in(upper)
                   if not any(m == p or m.startswith(p + "/") for m in made)]
        return status, found, back, reached

    def test_each_fixed_path_leads_to_the_test_directory_whatever_the_machine_has(self):
        for number, (present, gone) in enumerate(MACHINE_STATES):
            with self.subTest(machine_has=present, gone_meanwhile=gone):
                status, found, back, reached = self.probe(present, gone, "case%d" % number)
                self.assertEqual(status, 0)
                self.assertEqual(found, {key: ["probe"] for key in FIXED_DIRS})
                self.assertEqual((back, reached), ([], []))


# A line that the service sent to the system log, as the preloaded capture writes it.
SYSLOG_LINE = re.compile(r"^\d\d:\d\d:\d\d\.\d{3} trfinger\[\d+/\d+\] <\d> ", re.M)


class ServiceLogTest(unittest.TestCase):
    def test_a_test_that_errs_shows_what_the_service_logged(self):
        class Errs(ShowsServiceLog, unittest.TestCase):
            def test_errs(self):
                self.env = ServiceEnvironment(SOURCE_DIR, BUILD_DIR)
                try:
                    self.env.start_bus()
                    self.env.start_logind()
                    self.env.write_config(self.env.default_config())
                    self.env.start_service()
                finally:
                    self.env.close()
                raise RuntimeError("an error, not a failed assertion")

        result = unittest.TestResult()
        shown = io.StringIO()
        with contextlib.redirect_stderr(shown):
            Errs("test_errs").run(result)
        self.assertEqual((len(result.errors), len(result.failures)), (1, 0), result.errors)
        self.assertIn("an error, not a failed assertion", result.errors[0][1])
        self.assertRegex(shown.getvalue(), SYSLOG_LINE)


if __name__ == "__main__":
    SOURCE_DIR, BUILD_DIR = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)
