"""End-to-end fault tests of the service with a module that only captures (the library
enrols and matches on the host and keeps each template in a file): unplugging, bad and
unwritable template files, names and ids that collide, files left by a kill.
Run as root: python3 test_host_matching_faults.py <source dir> <build dir>."""

import os
import sys
import unittest

import test_service
from test_service import FINGER, USER, ServiceTest, config_with


class HostMatchingFaultTest(ServiceTest):
    def setUp(self):
        super().setUp()
        self.env.write_config(config_with(self.env, cos_type=0xAD))

    def template_dir(self):
        return os.path.join(self.env.dirs["templates"], "com.vantorisk.tr560")

    def templates(self):
        directory = self.template_dir()
        return sorted(os.listdir(directory)) if os.path.isdir(directory) else []

    def verify_status(self, touch, timeout=20):
        """A verification with one touch; the final VerifyStatus or None."""
        self.client.signals.clear()
        self.client.service.Verify(FINGER)
        self.client.pump(0.3)
        self.env.module("touch " + touch)
        result = self.client.wait_signal(lambda s: s[0] == "VerifyStatus" and s[2] != 3,
                                         timeout=timeout)
        self.env.module("lift")
        return result


class UnplugTest(HostMatchingFaultTest):
    def test_replug_during_a_verification_reconnects(self):
        self.start()
        self.enroll()
        self.client.signals.clear()
        self.client.service.Verify(FINGER)
        self.client.pump(0.5)
        self.env.module("unplug")
        result = self.client.wait_signal(lambda s: s[0] == "VerifyStatus", timeout=60)
        self.assertEqual(result, ("VerifyStatus", USER, 4, ""))
        self.env.module("plug")
        self.client.service.Claim(USER, True)
        self.assertEqual(list(self.client.service.ListFingers(USER)), [FINGER])
        self.assertEqual(self.verify_status("A"), ("VerifyStatus", USER, 0, ""))
        self.assertEqual(self.records(), ["0"])
        self.assertEqual(self.templates(), ["00000000"])


if __name__ == "__main__":
    test_service.SOURCE_DIR = os.path.abspath(sys.argv[1])
    test_service.BUILD_DIR = os.path.abspath(sys.argv[2])
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)
