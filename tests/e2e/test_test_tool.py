"""End-to-end tests of fpmodule-test-tool: the real program with the emulated
match-on-host module preloaded, its fixed paths in a private mount namespace, driven
through its menu on standard input. Run as root: python3 test_test_tool.py <source dir>
<build dir>."""

import os
import re
import shlex
import sys
import textwrap
import unittest

from service_env import (ServiceEnvironment, ShowsServiceLog, overlay_mount, paths_in, wait_for,
                         waited)
from tool_session import ToolSession

SOURCE_DIR = BUILD_DIR = None
MODULE_TYPE = "USB_MOH_TR560"
TEMPLATES = "com.vantorisk.tr560"
# Enough touches for any enrolment of the emulated module.
MAX_TOUCHES = 40
IN_PROGRESS = {"DEV_WAITING", "DEV_FP_NO_FINGER", "DEV_FP_NOT_FULL_FINGER", "DEV_FP_BAD_IMAGE",
               "DEV_FP_REDUNDANT", "DEV_FP_GOOG_FINGER", "DEV_FP_WAIT_FINGEROFF",
               "DEV_FP_NOT_FULL_FINGER_ACCEPT", "DEV_FP_SIMILAR", "DEV_FP_MULTI_FINGER"}


# Why an answer was refused, before the prompt comes again.
NOT_A_NUMBER = "Not a number"
OUT_OF_RANGE = "Out of range"

# Lines of the algorithm's own log, which writes to the same output.
ALGORITHM_LOG = re.compile(r"^(ERROR !! )?\[[^]\n]*\] \[[^]\n]*\] [^\n]*\n", re.M)


def without_log(text):
    return ALGORITHM_LOG.sub("", text)


# The machine's directories that the README's command keeps the tool's files out of.
MACHINE_DIRS = ("/etc", "/var/lib")


def readme_tool_command():
    """The test tool's command as README.md gives it: the first indented block of its
    section, so the README and this test cannot drift apart."""
    with open(os.path.join(SOURCE_DIR, "README.md")) as readme:
        text = readme.read()
    section = text.split("\n## The module test tool\n", 1)[1].split("\n## ", 1)[0]
    return textwrap.dedent(re.search(r"\n\n((?: {4}.*\n)+)", section).group(1))


class TestToolTest(ShowsServiceLog, unittest.TestCase):
    with_module = True

    def setUp(self):
        self.env = ServiceEnvironment(SOURCE_DIR, BUILD_DIR)
        program = os.path.join(BUILD_DIR, "fpmodule-test-tool")
        self.tool = ToolSession(self.env.service_command(self.with_module, program))

    def tearDown(self):
        self.tool.close()
        self.env.close()

    # -- driving the menu ---------------------------------------------------

    def select(self, entry):
        """Chooses a menu entry and, when asked, the emulated match-on-host module."""
        self.tool.expect(r"Please select case: ")
        self.tool.send("%d\n" % entry)

    def choose_module(self):
        start = self.tool.cursor
        self.tool.expect(r"Please input selected device: ")
        self.answer_module(self.tool.output[start:self.tool.cursor])

    def answer_module(self, listing):
        """Picks the emulated match-on-host module from the devices listed."""
        index = re.search(r"Device\[(\d+)\]: name: [^,\n]*, type: %s\n" % MODULE_TYPE, listing)
        self.assertIsNotNone(index, listing)
        self.tool.send(index.group(1) + "\n")
        self.tool.expect(r"Selected device\[%s\]: [^\n]*, type: %s\n" % (index.group(1),
                                                                          MODULE_TYPE))

    def run_entry(self, entry):
        self.select(entry)
        self.choose_module()

    def returned(self, name):
        return self.tool.expect(r"%s return (\S+)\n" % name).group(1)

    def shown(self, pattern):
        return re.search(pattern, self.tool.output[self.tool.cursor:]) is not None

    def present(self, finger, until):
        """Touches and lifts `finger` until the pattern `until` shows. Each touch is lifted
        once the tool has read it and read once more the finger still there, or `until`
        shows."""
        for _ in range(MAX_TOUCHES):
            self.env.module("touch " + finger)
            reads = self.env.touch_polls()
            waited(wait_for(lambda: self.env.touch_polls() >= reads + 2 or self.shown(until),
                            timeout=30), "two reads of the touch or %r in the output" % until)
            self.env.module("lift")
            if self.shown(until):
                return
        self.fail("%s did not come:\n%s" % (until, self.tool.output))

    def enrol(self, slot, finger):
        """Enrols `finger` into `slot`; returns the status lines the tool printed."""
        self.run_entry(3)
        self.tool.expect(r"Please input fingerID \(0 - \d+\): ")
        self.tool.send("%d\n" % slot)
        self.tool.expect(r"Please input enroll count\(>= 5\): ")
        self.tool.send("16\n")
        self.tool.expect(r"DEV_WAITING\n")
        start = self.tool.cursor
        self.present(finger, r"test_moh_enroll return")
        self.assertEqual(self.returned("test_moh_enroll"), "OK")
        return self.tool.output[start:self.tool.cursor].splitlines()

    def verify(self, finger):
        self.run_entry(4)
        self.tool.expect(r"DEV_WAITING\n")
        start = self.tool.cursor
        self.env.module("touch " + finger)
        status = self.returned("test_moh_verify")
        self.env.module("lift")
        return status, without_log(self.tool.output[start:self.tool.cursor])

    def fingers_listed(self):
        self.run_entry(2)
        count = int(self.tool.expect(r"record count: (\d+)\n").group(1))
        slots = [int(self.tool.expect(r"Finger %d: Index: (\d+)\t\n" % j).group(1))
                 for j in range(count)]
        self.assertEqual(self.returned("test_moh_getfplist"), "OK")
        return slots

    def template_files(self):
        folder = os.path.join(self.env.dirs["templates"], TEMPLATES)
        return sorted(os.listdir(folder)) if os.path.isdir(folder) else []

    def finish(self):
        """Ends the input; the tool must end by itself with status 0."""
        self.tool.expect(r"Please select case: ")
        self.tool.end_input()
        self.assertEqual(self.tool.wait(30), 0)


class ModuleProceduresTest(TestToolTest):
    def test_device_information_after_the_module_signs_a_challenge(self):
        self.run_entry(1)
        for line in (r"COS Version: [0-9A-F]{8}", r"SN: [0-9A-F]{32}", r"Min Enroll Count: \d+",
                     r"Max Enroll Count: \d+", r"Product ID: \S+", r"FPModule Version: \S+",
                     r"Software gain: 32", r"Hardware gain: 128", r"Average threshold: 8"):
            self.tool.expect(line + "\n")
        self.assertEqual(self.returned("test_moh_getdevinfo"), "OK")
        self.finish()

    def test_enrolment_prints_each_status_change_once_and_verification_its_result(self):
        self.assertEqual(self.fingers_listed(), [])
        self.run_entry(3)
        # A slot past the last one and touch counts below five, negative ones too, ask again.
        last = int(self.tool.expect(r"Please input fingerID \(0 - (\d+)\): ").group(1))
        self.tool.send("%d\n" % (last + 1))
        self.tool.expect(r"Please input fingerID \(0 - %d\): " % last)
        self.tool.send("3\n")
        for refused in ("4", "-1", "x"):
            self.tool.expect(r"Please input enroll count\(>= 5\): ")
            self.tool.send(refused + "\n")
        self.tool.expect(r"Please input enroll count\(>= 5\): ")
        self.tool.send("16\n")
        start = self.tool.cursor
        self.tool.expect(r"DEV_WAITING\n")
        self.present("thumb", r"test_moh_enroll return")
        self.assertEqual(self.returned("test_moh_enroll"), "OK")
        lines = [l for l in self.tool.output[start:self.tool.cursor].splitlines()
                 if l in IN_PROGRESS or l == "OK"]
        self.assertEqual(lines[0], "DEV_WAITING")
        self.assertEqual(lines[-1], "OK")
        self.assertIn("DEV_FP_GOOG_FINGER", lines)
        self.assertIn("DEV_FP_WAIT_FINGEROFF", lines)
        self.assertTrue(all(a != b for a, b in zip(lines, lines[1:])), lines)
        # Each touch shows at most three changes: captured, finger still there, lifted.
        self.assertLess(len(lines), 3 * MAX_TOUCHES)
        self.assertIn("Finger 0: Index: 3\t", self.tool.output[start:])
        self.assertEqual(self.template_files(), ["00000003"])
        self.assertEqual(self.fingers_listed(), [3])

        status, shown = self.verify("thumb")
        self.assertEqual(status, "OK")
        self.assertRegex(shown, r"^OK\nVerify Result:\nResult 0: Finger 0: Index: 3\t\n"
                                r"Score: -?\d+\ntest_moh_verify return OK\n$")
        status, shown = self.verify("little")
        self.assertEqual(status, "DEV_FP_COMMON_ERROR")
        self.assertNotIn("Verify Result:", shown)
        self.finish()

    def test_delete_one_then_all(self):
        self.enrol(3, "thumb")
        self.enrol(7, "index")
        self.assertEqual(self.template_files(), ["00000003", "00000007"])

        self.run_entry(5)
        self.tool.expect(r"Finger 0: Index: 3\t\nFinger 1: Index: 7\t\n")
        self.tool.expect(r"Please input deleted index \(0 - 1\): ")
        for refused in ("2", "-1"):
            self.tool.send(refused + "\n")
            self.tool.expect(r"Input invalid, please input between \(0 - 1\): ")
        self.tool.send("0\n")
        self.assertEqual(self.returned("test_moh_delete"), "OK")
        self.assertEqual(self.fingers_listed(), [7])
        self.assertEqual(self.template_files(), ["00000007"])

        self.run_entry(6)
        self.tool.expect(r"Finger 0: Index: 7\t\n")
        self.assertEqual(self.returned("test_moh_delete_all"), "OK")
        self.assertEqual(self.fingers_listed(), [])
        self.assertEqual(self.template_files(), [])

        # On an empty module both delete nothing and show no list.
        for entry, name in ((5, "test_moh_delete"), (6, "test_moh_delete_all")):
            self.run_entry(entry)
            start = self.tool.cursor
            self.assertEqual(self.returned(name), "OK")
            self.assertNotIn("Finger", self.tool.output[start:self.tool.cursor])
        self.finish()

    def test_calibrate(self):
        self.run_entry(7)
        self.assertEqual(self.returned("test_moh_calibrate"), "OK")
        self.finish()


class MenuInputTest(TestToolTest):
    def refused(self, why, last, prompt):
        """Expects, right where the last match ended, why an answer was refused, the
        allowed range and then `prompt`."""
        start = self.tool.cursor
        match = self.tool.expect(r"%s: enter a number from 0 to %d\n%s" % (why, last, prompt),
                                 timeout=10)
        self.assertEqual(match.start(), start, self.tool.output[start:])

    def test_invalid_selections_prompt_again_without_running_a_test(self):
        # A line is one answer: numbers past the menu, past an int too, and a number with
        # more after it are refused whole, each once, with what is allowed.
        for wrong, why in (("8", OUT_OF_RANGE), ("-1", OUT_OF_RANGE), ("x", NOT_A_NUMBER),
                           ("seven", NOT_A_NUMBER), ("4294967298", OUT_OF_RANGE),
                           ("4294967297", OUT_OF_RANGE), ("1abc", NOT_A_NUMBER),
                           ("2 2", NOT_A_NUMBER)):
            self.tool.expect(r"Please select case: ")
            self.tool.send(wrong + "\n")
            self.refused(why, 7, r"Input invalid, please input again\n=+\n")
        self.finish()
        self.assertNotIn("Device[", self.tool.output)
        self.assertNotIn("test_moh_", self.tool.output)
        self.assertEqual(self.tool.output.count("Please select case: "), 9)

    def test_device_and_finger_prompts_say_once_per_line_what_was_wrong(self):
        self.select(3)
        start = self.tool.cursor
        self.tool.expect(r"Please input selected device: ")
        listing = self.tool.output[start:self.tool.cursor]
        last = len(re.findall(r"Device\[\d+\]: ", listing)) - 1
        self.assertGreater(last, 0)
        for wrong, why in (("x", NOT_A_NUMBER), ("99", OUT_OF_RANGE), ("0x", NOT_A_NUMBER)):
            self.tool.send(wrong + "\n")
            self.refused(why, last, r"Please input selected device: ")
        self.answer_module(listing)
        last = int(self.tool.expect(r"Please input fingerID \(0 - (\d+)\): ").group(1))
        for wrong, why in (("abc", NOT_A_NUMBER), (str(last + 1), OUT_OF_RANGE)):
            self.tool.send(wrong + "\n")
            self.refused(why, last, r"Please input fingerID \(0 - %d\): " % last)
        self.tool.end_input()
        self.assertEqual(self.returned("test_moh_enroll"), "DEV_OP_CANCEL")
        self.assertEqual(self.tool.wait(30), 0)
        self.assertEqual(self.tool.output.count("Please input selected device: "), 4)
        self.assertEqual(self.tool.output.count("Please input fingerID"), 3)

    def test_zero_ends_the_program(self):
        self.select(0)
        self.assertEqual(self.tool.wait(30), 0)

    def test_end_of_input_inside_a_test_ends_the_program(self):
        self.run_entry(3)
        self.tool.expect(r"Please input fingerID \(0 - \d+\): ")
        self.tool.end_input()
        self.assertEqual(self.returned("test_moh_enroll"), "DEV_OP_CANCEL")
        self.assertEqual(self.tool.wait(30), 0)


class ReadmeCommandTest(TestToolTest):
    """The README's command as it stands there, run on a fresh /tmp from a tree whose
    build/release is this build, with the machine's /etc and /var/lib overlaid once more
    around it: whatever it changes there lands in those outer layers, which must stay
    empty, and nothing reaches the machine even when the command is wrong. The command
    makes a directory of its own in /tmp and prints it first."""

    def setUp(self):
        self.env = ServiceEnvironment(SOURCE_DIR, BUILD_DIR)
        self.command = readme_tool_command()
        self.outer = {}
        steps = []
        for target in MACHINE_DIRS:
            layer = os.path.join(self.env.root, "outer" + target.replace("/", "-"))
            steps.append(overlay_mount(target, layer))
            self.outer[target] = os.path.join(layer, "upper")
        # The fresh /tmp is made aside and moved into place with the build mounted in it:
        # a build that lies under /tmp itself, as a clone there has it, stays in reach.
        # The command's own directory is made there, whatever TMPDIR the test runs with.
        fresh = os.path.join(self.env.root, "fresh-tmp")
        os.makedirs(fresh)
        tree = os.path.join(fresh, "clone")
        steps += ["mount -t tmpfs tmpfs " + shlex.quote(fresh),
                  "mkdir -p %s/build/release" % shlex.quote(tree),
                  "mount --bind %s %s/build/release" % (shlex.quote(BUILD_DIR), shlex.quote(tree)),
                  "mount --move %s /tmp" % shlex.quote(fresh), "cd /tmp/clone",
                  "export TMPDIR=/tmp", 'exec sh -c "$0"']
        self.tool = ToolSession(["unshare", "--mount", "--propagation", "private", "--", "sh",
                                 "-c", " && ".join(steps), self.command])
        # The command's /tmp as it sees it.
        self.tmp = "/proc/%d/root/tmp" % self.tool.process.pid

    def own_directory(self):
        """The directory the command made and printed; its control socket lies there."""
        made = self.tool.expect(r"(?m)^/tmp/([^/\n]+)\n").group(1)
        self.env.module_control = os.path.join(self.tmp, made, "module.sock")
        return made

    def test_enrolment_and_verification_leave_etc_and_var_lib_as_they_were(self):
        self.assertIn("fpmodule-test-tool", self.command)
        made = self.own_directory()
        self.enrol(3, "thumb")
        self.assertEqual(self.verify("thumb")[0], "OK")
        written = paths_in(self.tmp)
        self.finish()
        # No fixed path in /tmp: all the command wrote lies in the directory it made.
        self.assertEqual({p.split("/")[0] for p in written} - {"clone"}, {made})
        for target, upper in self.outer.items():
            self.assertEqual(paths_in(upper), [], "changed under " + target)
        # The template and the image log went where the command laid its own layers.
        for pattern in (r".*/trfingers/com\.vantorisk\.tr560/00000003",
                        r".*/veriva-authentication/modes/tr560/enroll/.+",
                        r".*/veriva-authentication/modes/tr560/verify/.+"):
            self.assertTrue([p for p in written if re.fullmatch(pattern, p)],
                            "no %s in the command's /tmp: %s" % (pattern, written))


class NoModuleTest(TestToolTest):
    with_module = False

    def test_every_test_fails_to_enumerate(self):
        self.select(2)
        self.assertEqual(self.returned("test_moh_getfplist"), "ENUM_FAIL")
        self.select(7)
        self.assertEqual(self.returned("test_moh_calibrate"), "ENUM_FAIL")
        self.finish()


if __name__ == "__main__":
    SOURCE_DIR, BUILD_DIR = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)
