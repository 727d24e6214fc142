"""End-to-end tests of fpmodule-check-tool: the real program with the emulated module
preloaded, faults armed before it starts. Its threads print in any order, so the tests
compare sets of lines with the times taken out.
Run as: python3 test_check_tool.py <source dir> <build dir>."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE_DIR = BUILD_DIR = None
TIME_LIMIT = 30
# Runs of the tool until a late check ends within its budget on a loaded machine.
LATE_CHECK_RUNS = 10
ENUM_FAIL_EXIT = 0x11
CRYPTO_FAIL = -2147483623  # 0x80000019 read as a signed number
MODULE_NAME = "0001:0002:00"
# Commands whose replies the check waits for without a time limit, once connected.
SELF_CHECK, CHANNEL_KEY, SIGNATURE = "08", "b5", "b4"

PASSED = re.compile(r"device \d+, time=T, ret=0")
TIMED_OUT = re.compile(r"device \d+ timeout, stopTime=T, startTime=T")
LISTED = re.compile(r"Device\[\d+\]: .*")


def without_times(line):
    line = re.sub(r"(time ?= ?|stopTime=|startTime=)\d+", r"\1T", line)
    return re.sub(r"^comsume time: \d+$", "comsume time: T", line)


class CheckToolTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="trfinger-check-")

    def tearDown(self):
        shutil.rmtree(self.root, ignore_errors=True)

    def run_tool(self, with_module=True, commands=None):
        """Runs the tool once; returns its exit status and the set of its lines."""
        env = dict(os.environ, LD_PRELOAD=os.path.join(BUILD_DIR, "libusbemu_preload.so"))
        for key in ("TRF_EMULATOR_STATE", "TRF_EMULATOR_CONTROL", "TRF_EMULATOR_COMMANDS"):
            env.pop(key, None)
        if with_module:
            env["TRF_EMULATOR_STATE"] = os.path.join(self.root, "module.state")
        if commands:
            env["TRF_EMULATOR_COMMANDS"] = ";".join(commands)
        # Its output goes to a pipe, as a production line's script captures it.
        try:
            done = subprocess.run([os.path.join(BUILD_DIR, "fpmodule-check-tool")], env=env,
                                  stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                  timeout=TIME_LIMIT)
        except subprocess.TimeoutExpired as hung:
            self.fail("the tool did not end within %d s; it printed %r" % (TIME_LIMIT,
                                                                          hung.stdout))
        self.assertEqual(done.stderr, "")
        return done.returncode, {without_times(line) for line in done.stdout.splitlines()}

    def matching(self, pattern, lines):
        return [line for line in lines if pattern.fullmatch(line)]

    def test_a_good_module_passes(self):
        status, lines = self.run_tool()
        self.assertEqual(status, 0, lines)
        self.assertLessEqual({"Device[0]: " + MODULE_NAME, "comsume time: T", "OK"}, lines)
        # A check thread of another of the module's COS types may come late and pass too.
        self.assertGreaterEqual(len(self.matching(PASSED, lines)), 1, lines)
        self.assertEqual(len(self.matching(LISTED, lines)), 1, lines)
        self.assertIn("check %s finish, time = T, ret = 0" % MODULE_NAME, lines)
        self.assertFalse({"FAIL", "No device"} & lines)

    def test_a_module_whose_checks_pass_twice_is_listed_once(self):
        # The late check waits for the first one's disconnect, so the two together must fit
        # in its budget, which a loaded machine may not allow. Every run lists the module
        # once; a run in which the late check timed out is run again.
        for _ in range(LATE_CHECK_RUNS):
            status, lines = self.run_tool(commands=["fault late-claim"])
            self.assertEqual(status, 0, lines)
            self.assertEqual(self.matching(LISTED, lines), ["Device[0]: " + MODULE_NAME], lines)
            self.assertIn("OK", lines)
            if len(self.matching(PASSED, lines)) == 2:
                return
            self.assertEqual(len(self.matching(PASSED, lines)), 1, lines)
            self.assertTrue(self.matching(TIMED_OUT, lines), lines)
        self.fail("in none of %d runs did both checks end within the budget" % LATE_CHECK_RUNS)

    def test_a_bad_signature_fails_as_what_it_is(self):
        # Every check's signature: a check that comes after another's disconnect signs again.
        status, lines = self.run_tool(commands=["fault hostile-reply 8 b4"])
        self.assertEqual(status, ENUM_FAIL_EXIT, lines)
        self.assertLessEqual({"No device", "FAIL"}, lines)
        self.assertIn("check %s finish, time = T, ret = %d" % (MODULE_NAME, CRYPTO_FAIL), lines)
        # The failed check is collected with its own status, not as a timeout.
        self.assertTrue(self.matching(re.compile(r"device \d+, time=T, ret=%d" % CRYPTO_FAIL),
                                      lines), lines)
        self.assertEqual(self.matching(TIMED_OUT, lines), [])
        self.assertEqual(self.matching(PASSED, lines), [])
        self.assertNotIn("OK", lines)

    def test_a_module_slower_than_the_budget_times_out(self):
        status, lines = self.run_tool(commands=["fault slow-reply 1500"])
        self.assertEqual(status, ENUM_FAIL_EXIT, lines)
        self.assertTrue(self.matching(TIMED_OUT, lines), lines)
        self.assertEqual(self.matching(PASSED, lines), [])
        self.assertLessEqual({"No device", "FAIL"}, lines)

    def test_a_reply_lost_after_the_connection_still_gives_the_verdict(self):
        # The check that waits for the lost reply is left behind; the others end at once.
        for command in (SELF_CHECK, CHANNEL_KEY, SIGNATURE):
            with self.subTest(lost=command):
                status, lines = self.run_tool(commands=["fault lost-reply 1 " + command])
                self.assertEqual(status, ENUM_FAIL_EXIT, lines)
                self.assertTrue(self.matching(TIMED_OUT, lines), lines)
                self.assertEqual(self.matching(PASSED, lines), [])
                self.assertLessEqual({"No device", "comsume time: T", "FAIL"}, lines)

    def test_no_module_gives_fail_only(self):
        status, lines = self.run_tool(with_module=False)
        self.assertEqual(status, ENUM_FAIL_EXIT)
        self.assertEqual(lines, {"comsume time: T", "FAIL"})


if __name__ == "__main__":
    SOURCE_DIR, BUILD_DIR = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)
