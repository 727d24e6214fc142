"""End-to-end tests of the service's firmware update: the real service and library on a
private bus, with the emulated module switched to its loader, written through it and
back. Run as root: python3 test_firmware_update.py <source dir> <build dir>."""

import json
import os
import sys
import time
import unittest

import dbus

import test_service
from test_service import ServiceTest, config_with

BUILT_IN = "V3.1.69_01|"
OLDER = "V3.1.60_01|"
# The built-in image of 188,952 bytes goes in blocks of 4,096, the last one padded.
IMAGE_BLOCKS = 47
# A data module of the TR560 line, whose loader the enumeration finds among the loader
# types: the loader's USB identity is of the same device type, so an enumeration for
# the module finds the loader under the module's COS type too.
UPDATE_SETTINGS = dict(cos_type=0xC2, update_firmware_valid=1, loader_cos_types=[0xB9])
SUCCESS = ("EnrollStatus", test_service.USER, 0, "")
# Seconds within which a Claim that runs an update cut short answers: a loader's command
# waits 10 s for its answer, and a second attempt follows.
CLAIM_BOUND = 30.0
# A block's answer this late (milliseconds) is slow, well within the loader's wait.
SLOW_BLOCK_MS = 2000


class FirmwareUpdateTest(ServiceTest):
    def setUp(self):
        super().setUp()
        self.env.write_config(config_with(self.env, **UPDATE_SETTINGS))

    def module_state(self, version, in_loader=False):
        """The module's state file before the service starts: its version text, and
        whether it runs its loader."""
        with open(self.env.module_state, "w") as out:
            out.write("text %s\n" % version.encode().hex())
            out.write("loader %d\n" % (1 if in_loader else 0))

    def info(self):
        """The module's USB identity, whether it runs its loader and its version text."""
        words = self.env.module("info").split()
        return words[2], words[4] == "1", words[words.index("version") + 1]

    def loader(self):
        """The loader's record: finished updates and the blocks of the last one."""
        words = self.env.module("loader").split()
        return int(words[2]), int(words[4]), int(words[6])

    def markers(self):
        with open(os.path.join(self.env.dirs["config"], "com.vantorisk.tr560.json")) as f:
            logs = json.load(f)["operation_logs"]
        return [log["operation"] for log in logs if log["operation"] == "update_firmware"]

    def assertUpdated(self):
        self.assertEqual(self.info(), ("2f0a:8020", False, BUILT_IN))
        self.assertEqual(self.loader(), (1, IMAGE_BLOCKS, 0))
        self.assertEqual(self.markers(), ["update_firmware"])

    def assertUsable(self):
        self.assertEqual(self.enroll()[-1], SUCCESS)
        self.assertEqual(list(self.client.service.ListFingers(test_service.USER)),
                         [test_service.FINGER])

    def test_older_module_is_updated_at_start_and_usable(self):
        self.module_state(OLDER)
        self.start()
        self.assertUpdated()
        self.assertUsable()

    def test_current_module_is_left_alone(self):
        self.module_state(BUILT_IN)
        self.start()
        self.client.service.Claim(test_service.USER, True)
        self.assertEqual(self.info(), ("2f0a:8020", False, BUILT_IN))
        self.assertEqual(self.loader(), (0, 0, 0))
        self.assertEqual(self.markers(), [])

    def test_module_found_in_its_loader_is_updated_by_the_next_connection(self):
        # Nothing connects at start: the Claim is the next connection.
        self.env.write_config(config_with(self.env, need_check_dev_count=0, **UPDATE_SETTINGS))
        self.module_state(OLDER, in_loader=True)
        self.start()
        self.assertEqual(self.info(), ("2f0a:8001", True, OLDER))
        self.assertUsable()
        self.assertUpdated()

    def test_module_found_in_its_loader_at_start_is_updated_before_the_start_up_test(self):
        # The shipped start-up settings: a module is required and tested at start.
        self.module_state(OLDER, in_loader=True)
        self.start()
        self.assertUpdated()
        self.assertUsable()

    def test_module_found_in_its_loader_without_the_update_still_fails_the_start(self):
        self.env.write_config(config_with(self.env, **dict(UPDATE_SETTINGS,
                                                            update_firmware_valid=0)))
        self.module_state(OLDER, in_loader=True)
        service = self.env.start_service(wait=False)
        try:
            self.assertEqual(service.wait(30), 255)
            self.assertIn("not started: device not connected", self.env.service_output())
        finally:
            self.env.stop_service()
        # The module stays where it was: its state file still starts it in its loader.
        with open(self.env.module_state) as state:
            self.assertIn("loader 1", state.read().splitlines())
        self.assertEqual(self.markers(), [])

    def fails_part_way_then_completes(self, fault, mend, kept=19):
        """An update cut short by `fault` (a module control command) leaves the module in
        its loader with `kept` blocks and writes no marker; the Claim that ran it answers
        its failure within CLAIM_BOUND. Once `mend` has run, the next connection completes
        the update."""
        self.env.write_config(config_with(self.env, need_check_dev_count=0, **UPDATE_SETTINGS))
        self.module_state(OLDER)
        self.start()
        self.assertEqual(self.env.module(fault), "ok")
        start = time.monotonic()
        with self.assertRaises(dbus.DBusException) as refused:
            self.client.service.Claim(test_service.USER, True, timeout=CLAIM_BOUND)
        self.assertLess(time.monotonic() - start, CLAIM_BOUND)
        self.assertEqual(refused.exception.get_dbus_name(), "org.freedesktop.DBus.Error.Failed")
        self.assertEqual(self.info()[1:], (True, OLDER))
        self.assertEqual(self.loader(), (0, kept, 0))
        self.assertEqual(self.markers(), [])
        self.assertEqual(self.env.module(mend), "ok")
        self.assertUsable()
        self.assertUpdated()

    def test_refused_block_writes_no_marker_and_a_later_connection_completes(self):
        self.fails_part_way_then_completes("loader refuse 20", "loader refuse off")

    def test_unplug_during_the_transfer_writes_no_marker_and_a_later_connection_completes(self):
        self.fails_part_way_then_completes("loader unplug 20", "plug")

    def test_lost_block_reply_ends_the_update_in_time_and_a_later_connection_completes(self):
        # The update's start is the first reply of its instruction, block 20 the 21st: the
        # loader keeps the block, its answer never comes.
        self.fails_part_way_then_completes("fault lost-reply 1 32 21", "fault pending", kept=20)

    def test_a_block_answered_late_within_the_loaders_wait_completes_the_update(self):
        # Block 20 is the 21st reply of the update's instruction; the Claim's own connection
        # completes the update, and no read gave up on the slow answer.
        self.env.write_config(config_with(self.env, need_check_dev_count=0, **UPDATE_SETTINGS))
        self.module_state(OLDER)
        self.start()
        self.assertEqual(self.env.module("fault slow-reply %d 32 21" % SLOW_BLOCK_MS), "ok")
        self.client.service.Claim(test_service.USER, True, timeout=CLAIM_BOUND)
        self.assertEqual(self.env.module("fault pending"), "ok")
        self.assertEqual(self.env.module("fault given-up"), "ok 0")
        self.assertUpdated()
        self.assertUsable()


if __name__ == "__main__":
    test_service.SOURCE_DIR = os.path.abspath(sys.argv[1])
    test_service.BUILD_DIR = os.path.abspath(sys.argv[2])
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)
