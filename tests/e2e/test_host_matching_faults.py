"""End-to-end fault tests of the service with a module that only captures (the library
enrols and matches on the host and keeps each template in a file): unplugging, bad and
unwritable template files, names and ids that collide.
Run as root: python3 test_host_matching_faults.py <source dir> <build dir>."""

import os
import struct
import subprocess
import sys
import unittest

import dbus

import test_service
from service_env import waited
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
        """A verification with one touch; its final VerifyStatus."""
        self.client.signals.clear()
        self.start_operation(lambda: self.client.service.Verify(FINGER))
        self.env.module("touch " + touch)
        result = waited(self.client.wait_signal(lambda s: s[0] == "VerifyStatus" and s[2] != 3,
                                                timeout=timeout), "a final VerifyStatus")
        self.env.module("lift")
        return result


class UnplugTest(HostMatchingFaultTest):
    def test_replug_during_a_verification_reconnects(self):
        self.start()
        self.enroll()
        self.client.signals.clear()
        # Unplugged once the verification polls for the touch: a module gone before its
        # capture starts is reconnected, and the failed reconnect reports its own status.
        self.start_operation(lambda: self.client.service.Verify(FINGER))
        self.env.module("unplug")
        result = self.client.wait_signal(lambda s: s[0] == "VerifyStatus", timeout=60)
        self.assertEqual(result, ("VerifyStatus", USER, 4, ""))
        self.env.module("plug")
        self.client.service.Claim(USER, True)
        self.assertEqual(list(self.client.service.ListFingers(USER)), [FINGER])
        self.assertEqual(self.verify_status("A"), ("VerifyStatus", USER, 0, ""))
        self.assertEqual(self.records(), ["0"])
        self.assertEqual(self.templates(), ["00000000"])


def cut_to(size):
    def damage(path):
        with open(path, "r+b") as f:
            f.truncate(size(os.path.getsize(path)) if callable(size) else size)
    return damage


def overwrite(data):
    def damage(path):
        with open(path, "wb") as f:
            f.write(data)
    return damage


def flip_last_byte(path):
    with open(path, "r+b") as f:
        f.seek(-1, os.SEEK_END)
        last = f.read(1)[0]
        f.seek(-1, os.SEEK_END)
        f.write(bytes([last ^ 0xFF]))


def wrong_version(path):
    with open(path, "r+b") as f:
        f.write(struct.pack("<I", 7))


def replaced_by(make):
    def damage(path):
        os.remove(path)
        make(path)
    return damage


def sparse(path):
    with open(path, "r+b") as f:
        f.truncate(512 << 20)


# A plain record (version word not 2) whose template length field says 2^63.
HUGE_LENGTH = struct.pack("<I", 1) + bytes(280) + struct.pack("<Q", 1 << 63)

BAD_TEMPLATES = [
    ("cut to 3 bytes", cut_to(3)), ("cut to 4 bytes", cut_to(4)), ("emptied", cut_to(0)),
    ("wrong version word", wrong_version), ("random bytes", overwrite(os.urandom(4096))),
    ("length field of 2^63", overwrite(HUGE_LENGTH)),
    ("directory", replaced_by(os.mkdir)), ("fifo", replaced_by(os.mkfifo)),
    ("symlink to /dev/zero", replaced_by(lambda p: os.symlink("/dev/zero", p))),
    ("dangling symlink", replaced_by(lambda p: os.symlink(p + ".gone", p))),
    ("cut to half", cut_to(lambda size: size // 2)), ("last byte flipped", flip_last_byte),
    ("512 MiB sparse", sparse),
]


class BadTemplateTest(HostMatchingFaultTest):
    def test_a_bad_template_is_skipped_and_the_others_match(self):
        self.start()
        self.enroll("first", touch="A")
        self.enroll(FINGER, touch="B")
        self.assertEqual(self.templates(), ["00000000", "00000001"])
        first = os.path.join(self.template_dir(), "00000000")
        with open(first, "rb") as f:
            good = f.read()
        for name, damage in BAD_TEMPLATES:
            with self.subTest(name):
                damage(first)
                self.assertEqual(self.verify_status("B"), ("VerifyStatus", USER, 0, ""))
                # The damaged finger itself: no match, and the verification ends.
                self.assertEqual(self.verify_status("A"), ("VerifyStatus", USER, 1, ""))
            if os.path.isdir(first) and not os.path.islink(first):
                os.rmdir(first)
            else:
                os.remove(first)
            with open(first, "wb") as f:
                f.write(good)
            os.chmod(first, 0o600)
        self.assertEqual(self.verify_status("A"), ("VerifyStatus", USER, 0, ""))
        self.assertEqual(self.records(), ["0", "1"])


def mount_small(test, key):
    """A small file system over one of the fixed directories, for the rest of the test."""
    directory = test.env.dirs[key]
    subprocess.run(["mount", "-t", "tmpfs", "-o", "size=4m,mode=0755", "tmpfs", directory],
                   check=True)
    test.addCleanup(subprocess.run, ["umount", "-l", directory])
    return directory


def fill(directory):
    """Fills the file system of the directory to the last byte with a file "filler"."""
    fd = os.open(os.path.join(directory, "filler"), os.O_WRONLY | os.O_CREAT, 0o600)
    try:
        for size in (65536, 4096, 512, 64, 1):
            try:
                while True:
                    os.write(fd, bytes(size))
            except OSError:
                pass
    finally:
        os.close(fd)


class FullDiskTest(HostMatchingFaultTest):
    """A small file system over one of the fixed directories, filled to the last byte
    once the fingers are enrolled."""

    def test_a_failed_write_back_keeps_the_template_and_the_match(self):
        mount_small(self, "templates")
        self.start()
        self.enroll()
        template = os.path.join(self.template_dir(), "00000000")
        with open(template, "rb") as f:
            before = f.read()
        fill(self.env.dirs["templates"])
        for _ in range(3):
            self.assertEqual(self.verify_status("A"), ("VerifyStatus", USER, 0, ""))
        with open(template, "rb") as f:
            self.assertEqual(f.read(), before)
        self.assertEqual(self.templates(), ["00000000"])

    def test_an_unwritable_decision_file_keeps_the_enrolment(self):
        fill(mount_small(self, "algorithm"))
        self.start()
        self.assertEqual(self.enroll()[-1], ("EnrollStatus", USER, 0, ""))
        self.assertEqual(self.records(), ["0"])
        self.assertEqual(self.templates(), ["00000000"])
        self.assertEqual(self.verify_status("A"), ("VerifyStatus", USER, 0, ""))


class NameTest(HostMatchingFaultTest):
    def test_a_second_finger_of_one_name_is_refused_before_anything_is_written(self):
        self.start()
        self.enroll()
        self.client.signals.clear()
        with self.assertRaises(dbus.DBusException) as refused:
            self.client.service.Enroll(USER, FINGER)
        self.assertEqual((refused.exception.get_dbus_name(), refused.exception.get_dbus_message()),
                         ("org.freedesktop.DBus.Error.InvalidArgs", "Finger Name Redundant"))
        self.assertEqual(self.unread_touch("B"), [])
        self.assertEqual(list(self.client.service.ListFingers(USER)), [FINGER])
        self.assertEqual((self.records(), self.templates()), (["0"], ["00000000"]))
        # Another user may use the name.
        self.client.service.Enroll("bob", FINGER)


class ImageLogIdTest(HostMatchingFaultTest):
    def test_ids_that_name_the_image_log_directories_are_refused(self):
        self.start()
        self.enroll()
        logs = os.path.join(self.env.dirs["records"], "modes/tr560", "enroll")
        before = sorted(os.listdir(logs))
        self.assertTrue(before)
        for user in ("enroll", "verify"):
            for call in (lambda: self.client.service.Claim(user, True),
                         lambda: self.client.service.Enroll(user, FINGER),
                         lambda: self.client.service.DeleteAllFingers(user)):
                with self.assertRaises(dbus.DBusException) as refused:
                    call()
                self.assertEqual(refused.exception.get_dbus_name(),
                                 "org.freedesktop.DBus.Error.InvalidArgs")
        self.assertEqual(sorted(os.listdir(logs)), before)
        self.assertEqual(self.records(), ["0"])


if __name__ == "__main__":
    test_service.SOURCE_DIR = os.path.abspath(sys.argv[1])
    test_service.BUILD_DIR = os.path.abspath(sys.argv[2])
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)
