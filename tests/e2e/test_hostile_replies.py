"""End-to-end tests of the service against a module whose replies are well-formed but
hostile in their contents (the emulator's `fault hostile-reply`): once per family of
readers, the service reports a failure, stays up, and works again with honest replies.
Run as root: python3 test_hostile_replies.py <source dir> <build dir>."""

import os
import sys
import unittest

import dbus

from service_env import (ServiceClient, ServiceEnvironment, ShowsServiceLog, start_operation,
                         touch_and_lift, waited)

SOURCE_DIR = BUILD_DIR = None
USER = "alice"
FINGER = "right-index"
SUCCESS = 0


class HostileReplyTest(ShowsServiceLog, unittest.TestCase):
    def setUp(self):
        self.env = ServiceEnvironment(SOURCE_DIR, BUILD_DIR)
        self.env.start_bus()
        self.env.start_logind()
        self.env.write_config(self.env.default_config())
        service = self.env.start_service()
        if service.poll() is not None:
            self.fail("the service ended: %s" % self.env.service_output())
        self.client = ServiceClient(self.env)
        self.service = self.client.service

    def tearDown(self):
        self.env.close()

    def arm(self, count, command):
        """The module's next `count` successful replies to `command` turn hostile."""
        self.assertEqual(self.env.module("fault hostile-reply %d %s" % (count, command)), "ok")

    def disarm(self):
        self.assertEqual(self.env.module("fault hostile-reply 0"), "ok")

    def assertServiceUp(self):
        self.assertIsNone(self.env.service.poll(), "the service ended")

    def records(self):
        directory = os.path.join(self.env.dirs["records"], "modes/tr560", USER)
        return sorted(os.listdir(directory)) if os.path.isdir(directory) else []

    def touch_until(self, signal_name, touches=20):
        """Touches and lifts until the service sends a final `signal_name`; returns it."""
        def final():
            found = [s for s in self.client.signals if s[0] == signal_name and s[2] != 2]
            return found[-1] if found else None
        for _ in range(touches):
            if final() is not None:
                break
            touch_and_lift(self.env, self.client, "touch A")
        return final()

    def start(self, call):
        """Waits until the operation that `call` starts polls for the touch or has ended."""
        start_operation(self.env, self.client, call)

    def enroll(self):
        self.service.Claim(USER, True)
        self.client.signals.clear()
        self.start(lambda: self.service.Enroll(USER, FINGER))
        return self.touch_until("EnrollStatus")

    def verify(self):
        self.client.signals.clear()
        self.start(lambda: self.service.Verify(FINGER))
        return self.touch_until("VerifyStatus")

    def test_slot_table_with_more_slots_than_room(self):
        self.assertEqual(self.enroll(), ("EnrollStatus", USER, SUCCESS, ""))
        self.arm(1, "1f")
        # The list fails as a whole, and says so: no finger is listed, and no record file
        # goes.
        with self.assertRaises(dbus.DBusException) as refused:
            self.service.ListFingers(USER)
        self.assertRegex(refused.exception.get_dbus_message(),
                         "^The fingers could not be listed: ")
        self.assertEqual(self.records(), ["0"])
        self.assertServiceUp()
        self.assertEqual(list(self.service.ListFingers(USER)), [FINGER])

    def test_enrolment_that_finds_a_hostile_slot_table(self):
        self.service.Claim(USER, True)
        self.arm(1, "1f")
        status = self.enroll()
        self.assertIsNotNone(status)
        self.assertNotEqual(status[2], SUCCESS)
        self.assertEqual(self.records(), [])
        self.assertServiceUp()
        self.assertEqual(self.enroll(), ("EnrollStatus", USER, SUCCESS, ""))

    def test_match_answer_shorter_than_its_result(self):
        self.assertEqual(self.enroll(), ("EnrollStatus", USER, SUCCESS, ""))
        self.client.signals.clear()
        self.start(lambda: self.service.Verify(FINGER))
        self.arm(1, "f1")
        # The answer is refused; the service connects again in place and starts the
        # match anew, so the touch is neither a match nor a verdict. The touch is lifted
        # once the new match polls; a status would have come within the second after.
        self.env.module("touch A")
        polls = self.env.touch_polls()
        waited(self.client.wait_until(lambda: self.env.touch_polls() > polls),
               "the new match to poll the module")
        self.env.module("lift")
        self.client.pump(1.0)
        self.assertEqual([s for s in self.client.signals if s[0] == "VerifyStatus"], [])
        self.assertServiceUp()
        self.assertEqual(self.touch_until("VerifyStatus"), ("VerifyStatus", USER, SUCCESS, ""))

    def test_device_information_cut_short_on_reconnect(self):
        self.assertEqual(self.enroll(), ("EnrollStatus", USER, SUCCESS, ""))
        self.env.module("unplug")
        self.env.module("plug")
        self.arm(1, "a1")
        # The connection that reads the cut identity fails; the service connects again,
        # reads it whole, and the verification goes on.
        self.assertEqual(self.verify(), ("VerifyStatus", USER, SUCCESS, ""))
        self.assertServiceUp()


if __name__ == "__main__":
    SOURCE_DIR, BUILD_DIR = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)
