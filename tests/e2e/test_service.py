"""End-to-end tests of the fingerprint service: the real program on a private system bus,
with logind mocked, the emulated module preloaded and its fixed paths in a private mount
namespace. Run as root: python3 test_service.py <source dir> <build dir>."""

import os
import subprocess
import sys
import time
import unittest
import xml.etree.ElementTree as ET

import dbus

import service_env
from service_env import (SERVICE_NAME, OBJECT_PATH, ServiceClient, ServiceEnvironment,
                         ShowsServiceLog, first_line, start_operation, touch_and_lift, wait_for,
                         waited)

SOURCE_DIR = BUILD_DIR = None
USER = "alice"
FINGER = "right-index"
# The emulated module takes ten touches; the service's stages count them as 2/11 ...
# 10/11 of 100, the last accepted touch repeats the last stage.
ENROL_TOUCHES = 10


# A record file's layout: the module's version word and serial, the finger's name, the
# record's type and the data's length, then the data: a chip module's slot, big-endian.
NAME_OFFSET, NAME_SIZE = 4 + 32, 512
SLOT_OFFSET = NAME_OFFSET + NAME_SIZE + 1 + 4

MATCH = ("VerifyStatus", USER, 0, "")
NO_MATCH = ("VerifyStatus", USER, 1, "")
DISCONNECTED = ("EnrollStatus", USER, 4, "")
# Askew touches presented at most before one is refused: about every other one is, more
# rarely only after ten or more.
ASKEW_TOUCHES = 20


def read_file(path):
    with open(path, "rb") as f:
        return f.read()


def stage(progress):
    return ("EnrollStatus", USER, 2, '{"progress": %d}' % progress)


def enroll_failed(subcode, user=USER):
    return ("EnrollStatus", user, 1, '{"subcode": %d}' % subcode)


def enroll_retry(subcode):
    return ("EnrollStatus", USER, 3, '{"subcode": %d}' % subcode)


FULL_ENROLMENT = [stage(int(k / (ENROL_TOUCHES + 1) * 100)) for k in range(2, ENROL_TOUCHES + 1)] + [
    stage(100), ("EnrollStatus", USER, 0, "")]


def config_with(env, **settings):
    """The default configuration with some settings of the module entry changed."""
    import json
    config = json.loads(env.default_config())
    entry = config["support_cos_types"][0]
    for key, value in settings.items():
        if key in config:
            config[key] = value
        else:
            entry[key] = value
    return json.dumps(config, indent=4)


class ServiceTest(ShowsServiceLog, unittest.TestCase):
    def setUp(self):
        self.env = ServiceEnvironment(SOURCE_DIR, BUILD_DIR)
        self.env.start_bus()
        self.env.start_logind()
        self.env.write_config(self.env.default_config())

    def tearDown(self):
        self.env.close()

    def start(self):
        service = self.env.start_service()
        if service.poll() is not None:
            self.fail("the service ended: %s" % self.env.service_output())
        self.client = ServiceClient(self.env)
        return self.client

    def user_dir(self, user=USER):
        return os.path.join(self.env.dirs["records"], "modes/tr560", user)

    def records(self, user=USER):
        directory = self.user_dir(user)
        return sorted(os.listdir(directory)) if os.path.isdir(directory) else []

    def stored(self, user=USER):
        """The user's record files by name, with what each holds."""
        return {name: read_file(os.path.join(self.user_dir(user), name))
                for name in self.records(user)}

    def start_operation(self, call):
        """Makes a call that starts an enrolment or a verification; returns once the module
        is polled for the touch or a status has ended the operation."""
        start_operation(self.env, self.client, call)

    def touch(self, finger="A", quality=None):
        """One touch of the emulated sensor, lifted once the service has read it or the
        running operation has ended. A touch that nothing is to read is an `unread_touch`."""
        touch_and_lift(self.env, self.client,
                       "touch " + finger + ("" if quality is None else " " + quality))

    def unread_touch(self, finger="A", seconds=1.0):
        """A touch that nothing should read: the finger lies on the sensor while the
        signals of `seconds` are gathered; returns them."""
        self.assertTrue(self.env.module("touch " + finger).startswith("ok"))
        signals = self.quiet(seconds)
        self.env.module("lift")
        return signals

    def enroll_statuses(self):
        return [s for s in self.client.signals if s[0] == "EnrollStatus"]

    def verify_statuses(self):
        return [s for s in self.client.signals if s[0] == "VerifyStatus"]

    def enroll(self, finger=FINGER, touch="A", user=USER):
        client = self.client
        client.service.Claim(user, True)
        client.signals.clear()
        self.start_operation(lambda: client.service.Enroll(user, finger))
        for _ in range(20):
            if any(s[0] == "EnrollStatus" and s[2] != 2 for s in client.signals):
                break
            self.touch(touch)
        return self.enroll_statuses()

    def finish_enrolment(self, touch="A"):
        """Touches until the enrolment that runs now ends; returns every EnrollStatus
        since the last clear."""
        since = len(self.enroll_statuses())
        for _ in range(ENROL_TOUCHES + 2):
            if any(s[2] != 2 for s in self.enroll_statuses()[since:]):
                break
            self.touch(touch)
        return self.enroll_statuses()

    def call_as_nobody(self):
        """ListFingers from an unprivileged user: the error name and message it got."""
        result = self.env.run_unprivileged(CALL_AS_NOBODY % (
            self.env.bus_address, SERVICE_NAME, OBJECT_PATH, SERVICE_NAME))
        return result.stdout.split("\n")[:2], result.stderr

    def quiet(self, seconds=1.0):
        """The signals that arrive within the given time."""
        before = len(self.client.signals)
        self.client.pump(seconds)
        return self.client.signals[before:]

    def verify(self, touch):
        client = self.client
        client.signals.clear()
        self.start_operation(lambda: client.service.Verify(FINGER))
        self.env.module("touch " + touch)
        result = waited(client.wait_signal(lambda s: s[0] == "VerifyStatus"), "a VerifyStatus")
        self.env.module("lift")
        return result


class InterfaceTest(ServiceTest):
    def test_introspection_and_properties(self):
        client = self.start()
        proxy = client.connection.get_object(SERVICE_NAME, OBJECT_PATH)
        xml = proxy.Introspect(dbus_interface="org.freedesktop.DBus.Introspectable")
        interface = [i for i in ET.fromstring(xml).findall("interface")
                     if i.get("name") == SERVICE_NAME][0]
        methods = {m.get("name") for m in interface.findall("method")}
        self.assertEqual(methods, {"Claim", "Enroll", "StopEnroll", "Verify", "StopVerify",
                                   "DeleteFinger", "DeleteAllFingers", "ListFingers",
                                   "RenameFinger", "CloseDevice", "EmitEnrollStatus",
                                   "EmitVerifyStatus", "EmitTouch"})
        self.assertEqual({s.get("name") for s in interface.findall("signal")},
                         {"EnrollStatus", "VerifyStatus", "Touch"})
        properties = {p.get("name"): p.get("access") for p in interface.findall("property")}
        self.assertEqual(properties, {"Name": "read", "State": "read", "Type": "read",
                                      "Capability": "read"})
        values = client.properties.GetAll(SERVICE_NAME)
        self.assertEqual(dict(values), {"Name": SERVICE_NAME, "State": 1, "Type": 2,
                                        "Capability": 0})
        with self.assertRaises(dbus.DBusException):
            client.properties.Set(SERVICE_NAME, "State", dbus.Int32(5))

    def test_emitted_status_reaches_the_bus_unchanged(self):
        client = self.start()
        client.service.EmitEnrollStatus("u", 2, '{"progress": 50}')
        self.assertEqual(client.wait_signal(lambda s: s[0] == "EnrollStatus"),
                         ("EnrollStatus", "u", 2, '{"progress": 50}'))


NOT_STARTED = "trfinger-service: not started: "
ROOT_MAY_NOT_OWN = """  <policy user="root">
    <deny own="com.vantorisk.tr560.fprint"/>
  </policy>"""


class StartUpTest(ServiceTest):
    def failed_start(self, with_module=True):
        """The exit status of a service that does not start, and its lines of why not
        (standard error: syslog may reach nobody)."""
        service = self.env.start_service(with_module=with_module, wait=False)
        try:
            status = service.wait(30)
            output = self.env.service_output()
        finally:
            self.env.stop_service()
        return status, [l[len(NOT_STARTED):] for l in output.splitlines()
                        if l.startswith(NOT_STARTED)]

    def test_no_configuration_or_one_not_valid(self):
        path = os.path.join(self.env.dirs["config"], "com.vantorisk.tr560.json")

        def sparse(size):
            def make(path):
                with open(path, "r+b") as f:
                    f.truncate(size)
            return make

        # A huge file is not valid: refused without reading it, it ends the start at once.
        for name, damage in (("missing", os.remove), ("sparse 4 GiB", sparse(4 << 30)),
                             ("sparse 1 TiB", sparse(1 << 40))):
            with self.subTest(name):
                self.env.write_config(self.env.default_config())
                damage(path)
                self.assertEqual(self.failed_start(), (255, [
                    "configuration not loaded: " + service_env.CONFIG_DIR +
                    "/com.vantorisk.tr560.json is missing or not valid"]))

    def test_required_module_missing(self):
        self.assertEqual(self.failed_start(with_module=False), (255, [
            "device not connected: the configuration requires a fingerprint module at start "
            "(need_check_dev_count) and none could be connected"]))

    def test_no_system_bus(self):
        self.env.write_config(config_with(self.env, need_check_dev_count=0))
        self.env.bus_process.terminate()
        self.env.bus_process.wait(10)
        status, reasons = self.failed_start()
        self.assertEqual(status, 255)
        self.assertEqual(len(reasons), 1, reasons)
        self.assertRegex(reasons[0], r"^no system bus: \S")

    def test_name_refused_by_the_bus(self):
        self.env.close()
        self.env = ServiceEnvironment(SOURCE_DIR, BUILD_DIR)
        self.env.start_bus(extra_policy=ROOT_MAY_NOT_OWN)
        self.env.write_config(config_with(self.env, need_check_dev_count=0))
        status, reasons = self.failed_start()
        self.assertEqual((status, reasons), (255, [
            "name not owned: %s: refused by the bus (its policy)" % SERVICE_NAME]))

    def test_second_instance_fails_on_the_taken_name(self):
        # Without a required module, nothing but the bus name can stop the second one.
        self.env.write_config(config_with(self.env, need_check_dev_count=0))
        self.start()
        other = subprocess.Popen(self.env.service_command(with_module=False),
                                 stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        self.assertEqual(other.wait(30), 255)
        self.assertEqual(other.stderr.read().decode().splitlines(), [
            NOT_STARTED + "name not owned: %s: another process owns it" % SERVICE_NAME])
        other.stderr.close()
        # The same program with the same configuration runs once the name is free.
        self.env.stop_service()
        service = self.env.start_service(with_module=False)
        self.assertIsNone(service.poll())
        self.assertTrue(self.env.bus().name_has_owner(SERVICE_NAME))


CALL_AS_NOBODY = """import dbus
bus = dbus.bus.BusConnection('%s')
svc = dbus.Interface(bus.get_object('%s', '%s'), '%s')
try:
    svc.ListFingers('alice')
    print('allowed')
except dbus.DBusException as e:
    print(e.get_dbus_name())
    print(e.get_dbus_message())
"""

LISTEN_AS_NOBODY = """import dbus, dbus.mainloop.glib, sys
from gi.repository import GLib
dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.bus.BusConnection('%s')
bus.add_signal_receiver(lambda *a: print('heard', *a), dbus_interface='%s')
print('listening', flush=True)
loop = GLib.MainLoop()
GLib.timeout_add(3000, loop.quit)
loop.run()
"""


LIST_UNTIL = """import dbus, os
bus = dbus.bus.BusConnection('%s')
svc = dbus.Interface(bus.get_object('%s', '%s'), '%s')
calls = 0
while not os.path.exists('%s'):
    svc.ListFingers('alice')
    calls += 1
print(calls)
"""


class AccessTest(ServiceTest):
    def test_caller_that_is_not_root_is_refused(self):
        self.start()
        (name, _), errors = self.call_as_nobody()
        self.assertEqual(name, "org.freedesktop.DBus.Error.AccessDenied", errors)

    def test_signals_reach_root_only(self):
        client = self.start()
        listener = subprocess.Popen(
            ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "/usr/bin/python3",
             "-c", LISTEN_AS_NOBODY % (self.env.bus_address, SERVICE_NAME)],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.assertEqual(first_line(listener, "the listener's first line", 30).strip(),
                         "listening")
        client.service.EmitEnrollStatus(USER, 2, '{"progress": 50}')
        client.service.EmitVerifyStatus(USER, 0, "")
        self.assertIsNotNone(client.wait_signal(lambda s: s[0] == "VerifyStatus"))
        self.assertEqual(list(client.service.ListFingers(USER)), [])
        out, errors = listener.communicate(timeout=30)
        self.assertEqual(out, "", errors)

    def test_traversal_user_id_is_refused_and_writes_nothing(self):
        client = self.start()
        for bad in ("../../etc", "a/b", "", "..", ".bob", "x" * 256):
            with self.assertRaises(dbus.DBusException) as refused:
                client.service.Claim(bad, True)
            self.assertEqual(refused.exception.get_dbus_name(),
                             "org.freedesktop.DBus.Error.InvalidArgs")
        with self.assertRaises(dbus.DBusException):
            client.service.Enroll(USER, "n" * 600)
        self.assertEqual(os.listdir(self.env.dirs["records"]), [])


class OwnCallerCheckTest(ServiceTest):
    """A bus policy that lets everybody through: the service refuses by itself."""

    def setUp(self):
        self.env = ServiceEnvironment(SOURCE_DIR, BUILD_DIR)
        self.env.start_bus(extra_policy=service_env.OPEN_POLICY)
        self.env.start_logind()
        self.env.write_config(self.env.default_config())

    def test_caller_that_is_not_root_is_refused_by_the_service(self):
        self.start()
        (name, message), errors = self.call_as_nobody()
        self.assertEqual((name, message), ("org.freedesktop.DBus.Error.AccessDenied",
                                           "The fingerprint service serves root only"), errors)
        self.assertEqual(list(self.client.service.ListFingers(USER)), [])


class ScenarioTest(ServiceTest):
    def test_enrol_verify_list_rename_delete(self):
        self.start()
        self.assertEqual(self.enroll(), FULL_ENROLMENT)
        self.assertEqual(self.records(), ["0"])
        with open(os.path.join(self.env.dirs["records"], "modes/tr560", USER, "0"), "rb") as f:
            self.assertEqual(len(f.read()), 31273)

        self.assertEqual(self.verify("A"), ("VerifyStatus", USER, 0, ""))
        self.assertEqual(self.verify("B"), ("VerifyStatus", USER, 1, ""))

        service = self.client.service
        self.assertEqual(list(service.ListFingers(USER)), [FINGER])
        with self.assertRaises(dbus.DBusException) as redundant:
            service.RenameFinger(USER, FINGER, FINGER)
        self.assertEqual(redundant.exception.get_dbus_message(), "Finger Name Redundant")
        service.RenameFinger(USER, FINGER, "left-thumb")
        self.assertEqual(list(service.ListFingers(USER)), ["left-thumb"])
        service.DeleteFinger(USER, "left-thumb")
        self.assertEqual(list(service.ListFingers(USER)), [])
        self.assertEqual(self.env.module("slots"), "ok")

    def test_delete_all_fingers_removes_the_users_directory(self):
        self.start()
        self.enroll()
        self.client.service.DeleteAllFingers(USER)
        self.assertFalse(os.path.exists(os.path.join(self.env.dirs["records"], "modes/tr560",
                                                     USER)))

    def test_records_survive_a_restart(self):
        self.start()
        self.enroll()
        self.env.stop_service()
        self.start()
        self.client.service.Claim(USER, True)
        self.assertEqual(self.verify("A"), ("VerifyStatus", USER, 0, ""))


class EnrolmentFlowTest(ServiceTest):
    def start_enrolment(self, finger=FINGER):
        self.client.service.Claim(USER, True)
        self.client.signals.clear()
        self.start_operation(lambda: self.client.service.Enroll(USER, finger))

    def test_retry_signals_then_stop(self):
        self.start()
        self.start_enrolment()
        for quality in ("partial", "bad", "redundant", None):
            self.touch("A", quality)
        self.client.service.StopEnroll()
        waited(self.client.wait_signal(lambda s: s == enroll_failed(3)),
               "the stopped enrolment's end")
        self.assertEqual(self.enroll_statuses(), [enroll_retry(2), enroll_retry(2), enroll_retry(3),
                                                  stage(18), enroll_failed(3)])
        self.assertEqual(self.unread_touch("A"), [])
        self.assertEqual(self.env.module("slots"), "ok")

    def test_enroll_without_claim_starts_nothing(self):
        client = self.start()
        client.service.Claim(USER, False)
        client.signals.clear()
        client.service.Enroll(USER, FINGER)
        # Nothing reads the touch; the call's status says why.
        self.assertEqual(self.unread_touch("A"), [enroll_failed(3)])
        self.assertEqual(self.records(), [])

    def test_second_enroll_cancels_the_first(self):
        self.start()
        self.start_enrolment("first")
        self.touch("A")
        self.client.service.Enroll(USER, FINGER)
        waited(self.client.wait_signal(lambda s: s == enroll_failed(3), timeout=5),
               "the first enrolment's end")
        # The call has ended the first enrolment; the second one polls on.
        polls = self.env.touch_polls()
        waited(self.client.wait_until(lambda: self.env.touch_polls() > polls),
               "the second enrolment to poll the module")
        statuses = self.finish_enrolment("B")
        self.assertEqual(statuses, [stage(18), enroll_failed(3)] + FULL_ENROLMENT)
        self.assertEqual(list(self.client.service.ListFingers(USER)), [FINGER])

    def test_list_during_an_enrolment_leaves_it_running(self):
        self.start()
        self.enroll("first")
        self.start_enrolment()
        for _ in range(3):
            self.touch("B")
        self.assertEqual(list(self.client.service.ListFingers(USER)), ["first"])
        self.assertEqual(self.finish_enrolment("B"), FULL_ENROLMENT)
        self.assertEqual(list(self.client.service.ListFingers(USER)), ["first", FINGER])

    def test_enrolment_under_a_stream_of_list_calls(self):
        self.start()
        stop = os.path.join(self.env.root, "stop-listing")
        lister = subprocess.Popen(["/usr/bin/python3", "-c", LIST_UNTIL % (
            self.env.bus_address, SERVICE_NAME, OBJECT_PATH, SERVICE_NAME, stop)],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        try:
            self.start_enrolment()
            statuses = self.finish_enrolment("A")
        finally:
            open(stop, "w").close()
            out, errors = lister.communicate(timeout=30)
        self.assertEqual(statuses, FULL_ENROLMENT)
        self.assertGreater(int(out or 0), 10, errors)

    def test_first_touch_of_an_enrolled_finger_ends_the_enrolment(self):
        self.env.write_config(config_with(self.env, verify_before_enroll=1))
        self.start()
        self.enroll("first")
        self.start_enrolment()
        self.touch("A")
        # Reported by the check and once more by the worker.
        waited(self.client.wait_until(lambda: len(self.enroll_statuses()) >= 2),
               "two EnrollStatus signals")
        self.assertEqual(self.enroll_statuses(), [enroll_failed(2), enroll_failed(2)])
        self.assertEqual(self.records(), ["0"])

    def start_check_by_match(self):
        """An enrolment whose first-touch check matches against the user's one enrolled
        finger; returns once the check polls the module for the touch."""
        self.env.write_config(config_with(self.env, verify_before_enroll=1))
        self.start()
        self.enroll()
        self.start_enrolment("second")

    def test_unplug_while_the_check_matches_ends_the_enrolment(self):
        self.start_check_by_match()
        self.env.module("unplug")
        # Reported by the check and once more by the worker, as an unplug during the
        # check's own enrolment is. On the old code no status came at all.
        waited(self.client.wait_until(lambda: len(self.enroll_statuses()) >= 2, timeout=15),
               "two EnrollStatus signals")
        self.assertEqual(self.quiet(0.5), [])
        self.assertEqual(self.enroll_statuses(), [DISCONNECTED, DISCONNECTED])
        self.env.module("plug")
        self.client.service.Claim(USER, True)
        self.assertEqual(list(self.client.service.ListFingers(USER)), [FINGER])
        self.assertEqual(self.verify("A"), MATCH)
        self.assertEqual(self.env.module("slots"), "ok 0:A")
        self.assertEqual(self.records(), ["0"])

    def test_reply_faults_while_the_check_matches_keep_it_polling(self):
        self.start_check_by_match()
        for fault in ("lost-reply 3", "bad-crc 3"):
            # The replies of the next three polls go astray; the fourth one is answered.
            polls = self.env.touch_polls()
            self.assertEqual(self.env.module("fault " + fault), "ok")
            waited(self.client.wait_until(lambda: self.env.touch_polls() > polls + 3
                                          or self.enroll_statuses()),
                   "three polls with faulty replies and one more")
            self.client.pump(0.5)
            self.assertEqual(self.enroll_statuses(), [], fault)
        self.touch("B")
        self.assertEqual(self.finish_enrolment("B"), [stage(9)] + FULL_ENROLMENT)
        self.assertEqual(list(self.client.service.ListFingers(USER)), [FINGER, "second"])

    def test_enrolment_times_out_without_a_touch(self):
        self.env.write_config(config_with(self.env, enroll_timeout=1500))
        self.start()
        self.start_enrolment()
        result = self.client.wait_signal(lambda s: s[0] == "EnrollStatus", timeout=10)
        self.assertEqual(result, enroll_failed(1))
        self.assertEqual(self.quiet(0.5), [])

    def test_full_slot_range_is_refused(self):
        self.env.write_config(config_with(self.env, max_total_record_count=1))
        self.start()
        self.enroll("first")
        self.start_enrolment()
        self.unread_touch("B")
        self.assertEqual(self.enroll_statuses(), [enroll_failed(4)])
        self.assertEqual(self.env.module("slots"), "ok 0:A")


class VerificationFlowTest(ServiceTest):
    def test_retry_signals_then_match(self):
        self.start()
        self.enroll()
        self.client.signals.clear()
        self.start_operation(lambda: self.client.service.Verify(FINGER))
        self.touch("A", "partial")
        self.touch("A", "bad")
        self.touch("A")
        self.assertEqual(self.verify_statuses(), [
            ("VerifyStatus", USER, 3, '{"subcode": 2}'), ("VerifyStatus", USER, 3, '{"subcode": 4}'),
            ("VerifyStatus", USER, 0, "")])

    def test_stop_verify_sends_nothing(self):
        self.start()
        self.enroll()
        self.client.signals.clear()
        self.start_operation(lambda: self.client.service.Verify(FINGER))
        self.client.service.StopVerify()
        self.assertEqual(self.unread_touch("A"), [])

    def test_verify_after_close_device_reconnects(self):
        self.start()
        self.enroll()
        self.client.service.CloseDevice()
        self.client.signals.clear()
        # The worker connects again before it starts the match and polls for the touch.
        self.start_operation(lambda: self.client.service.Verify(FINGER))
        for _ in range(20):
            self.touch("A")
            if self.verify_statuses():
                break
        self.assertEqual(self.verify_statuses(), [("VerifyStatus", USER, 0, "")])


class HeldPollFamilyTest(ServiceTest):
    """A module family that holds its answer to the state request until it has news:
    the service waits on it without spinning and still serves stops at once."""

    def setUp(self):
        super().setUp()
        self.env.write_config(config_with(self.env, cos_type=0xD1))

    def start(self):
        client = super().start()
        self.assertEqual(self.env.hold_state_requests(), "ok")
        return client

    def test_enrol_verify_stop_and_delete(self):
        self.start()
        self.assertEqual(self.enroll(), FULL_ENROLMENT)
        self.assertEqual(self.verify("A"), ("VerifyStatus", USER, 0, ""))
        self.assertEqual(self.verify("B"), ("VerifyStatus", USER, 1, ""))
        # A stop while the module holds its answer: no signal, and the module stays in
        # step for the next commands.
        self.client.signals.clear()
        self.start_operation(lambda: self.client.service.Verify(FINGER))
        self.client.service.StopVerify()
        self.assertEqual(self.unread_touch("A"), [])
        self.assertEqual(list(self.client.service.ListFingers(USER)), [FINGER])
        self.start_operation(lambda: self.client.service.Verify(FINGER))
        self.client.service.DeleteFinger(USER, FINGER)
        self.assertEqual(list(self.client.service.ListFingers(USER)), [])
        self.assertEqual(self.env.module("slots"), "ok")


class HostMatchingTest(ServiceTest):
    """A module that only captures: the library enrols and matches on the host and keeps
    each template in a file of its own."""

    def setUp(self):
        super().setUp()
        self.env.write_config(config_with(self.env, cos_type=0xAD))

    def templates(self):
        directory = os.path.join(self.env.dirs["templates"], "com.vantorisk.tr560")
        return sorted(os.listdir(directory)) if os.path.isdir(directory) else []

    def test_enrol_verify_list_delete_and_restart(self):
        self.start()
        statuses = self.enroll()
        self.assertEqual(statuses[-1], ("EnrollStatus", USER, 0, ""))
        self.assertTrue(all(s[2] == 2 for s in statuses[:-1]), statuses)
        self.assertEqual(self.records(), ["0"])
        self.assertEqual(self.templates(), ["00000000"])

        self.assertEqual(self.verify("A"), ("VerifyStatus", USER, 0, ""))
        self.assertEqual(self.verify("B"), ("VerifyStatus", USER, 1, ""))
        self.assertEqual(list(self.client.service.ListFingers(USER)), [FINGER])

        self.env.stop_service()
        self.start()
        self.client.service.Claim(USER, True)
        self.assertEqual(self.verify("A"), ("VerifyStatus", USER, 0, ""))
        self.client.service.DeleteFinger(USER, FINGER)
        self.assertEqual(list(self.client.service.ListFingers(USER)), [])
        self.assertEqual(self.templates(), [])

    def test_a_refused_genuine_touch_ends_the_verification_and_the_retry_matches(self):
        """The enrolled finger pressed wet and hard, placed off and turned: the host's
        algorithm refuses about every other such touch, and the service reports it as it
        reports a stranger's. The touches are the same on every run, so the same one is
        refused each time."""
        self.start()
        self.assertEqual(self.enroll()[-1], ("EnrollStatus", USER, 0, ""))
        template = os.path.join(self.env.dirs["templates"], "com.vantorisk.tr560", "00000000")
        for _ in range(ASKEW_TOUCHES):
            before = read_file(template)
            result = self.verify("A askew")
            if result != MATCH:
                break
        self.assertEqual(result, NO_MATCH)
        # No retry signal: the verification ends with the refusal, and a touch after it
        # is read by nobody; the template, which learns from accepted touches, stays as it
        # was.
        self.assertEqual(self.verify_statuses(), [NO_MATCH])
        self.assertEqual(self.unread_touch("A"), [])
        self.assertEqual(read_file(template), before)
        # The retry is a new verification, and the plain touch matches.
        self.assertEqual(self.verify("A"), MATCH)
        self.assertEqual(self.verify_statuses(), [MATCH])


class RecordSyncTest(ServiceTest):
    def test_a_slot_removed_behind_the_service_takes_its_file_at_start(self):
        self.start()
        self.enroll("first")
        self.enroll(FINGER, touch="B")
        self.assertEqual(self.records(), ["0", "1"])
        self.env.stop_service()
        fingers = self.env.module_fingers_file()
        with open(fingers) as f:
            kept = [line for line in f if not line.startswith("slot 0 ")]
        with open(fingers, "w") as f:
            f.writelines(kept)
        # The records are held against the module at the first connection.
        self.start()
        self.assertEqual(self.records(), ["0", "1"])
        self.client.service.Claim(USER, True)
        self.assertEqual(self.records(), ["1"])
        self.assertEqual(list(self.client.service.ListFingers(USER)), [FINGER])


class PowerTest(ServiceTest):
    def polls_stop(self, still=0.5, timeout=30.0):
        """Waits until the module reports no poll for a touch over `still` seconds: a
        running operation polls on without pause."""
        deadline = time.monotonic() + timeout
        polls = self.env.touch_polls()
        while time.monotonic() < deadline:
            self.client.pump(still)
            latest = self.env.touch_polls()
            if latest == polls:
                return True
            polls = latest
        return False

    def test_sleep_pauses_module_traffic(self):
        self.start()
        self.enroll()
        self.start_operation(lambda: self.client.service.Verify(FINGER))
        self.env.prepare_for_sleep(True)
        # No event tells when the service has heard of the sleep, only that the polls stop:
        # a touch before that would be read at once.
        waited(self.polls_stop(), "the polls for a touch to stop")
        before = self.env.module("info")
        self.env.module("touch A")
        self.client.pump(1.0)
        self.assertEqual([s for s in self.client.signals if s[0] == "VerifyStatus"], [])
        self.env.prepare_for_sleep(False)
        result = self.client.wait_signal(lambda s: s[0] == "VerifyStatus")
        self.env.module("lift")
        self.assertEqual(result, ("VerifyStatus", USER, 0, ""), before)


class UnplugTest(ServiceTest):
    def test_unplugged_module_reports_disconnected_and_claim_reconnects(self):
        self.start()
        self.enroll()
        self.client.signals.clear()
        self.start_operation(lambda: self.client.service.Verify(FINGER))
        self.env.module("unplug")
        result = self.client.wait_signal(lambda s: s[0] == "VerifyStatus", timeout=60)
        self.assertEqual(result, ("VerifyStatus", USER, 4, ""))
        self.env.module("plug")
        self.client.service.Claim(USER, True)
        self.assertEqual(self.verify("A"), ("VerifyStatus", USER, 0, ""))


class FailedClaimTest(ServiceTest):
    """A claim that cannot connect stores nothing and answers its failure, on either kind of
    module: a client that took it for done would run the next verification for the user of
    the claim before. A release, and a claim while the system sleeps, need no module."""

    def claim_unplugged(self, cos_type):
        self.env.write_config(config_with(self.env, cos_type=cos_type))
        self.start()
        service = self.client.service
        self.assertEqual(self.enroll(user="lost-user")[-1], ("EnrollStatus", "lost-user", 0, ""))
        service.CloseDevice()
        self.assertEqual(self.env.module("unplug"), "ok")
        with self.assertRaises(dbus.DBusException) as refused:
            service.Claim("other-user", True)
        self.assertEqual(refused.exception.get_dbus_name(), "org.freedesktop.DBus.Error.Failed")
        self.assertRegex(refused.exception.get_dbus_message(),
                         "^The device could not be claimed: [A-Z_]+$")
        self.assertEqual(self.env.module("plug"), "ok")
        self.client.signals.clear()
        self.start_operation(lambda: service.Verify(FINGER))
        self.touch("A")
        self.assertEqual(self.client.wait_signal(lambda s: s[0] == "VerifyStatus"),
                         ("VerifyStatus", "lost-user", 0, ""))
        self.assertEqual(self.env.module("unplug"), "ok")
        service.Claim("other-user", False)
        self.env.prepare_for_sleep(True)
        # No event tells when the service has heard of the sleep: until then the claim fails.
        waited(wait_for(lambda: answered(lambda: service.Claim("other-user", True))),
               "a claim while the system sleeps")

    def test_chip_module(self):
        self.claim_unplugged(0xAC)

    def test_host_module(self):
        self.claim_unplugged(0xAD)


def answered(call):
    """Makes a call; whether it answered success (a bus error is a failure)."""
    try:
        call()
    except dbus.DBusException:
        return False
    return True


# A change with nothing to act on answers within this many seconds, against a module that
# answers nothing: it waits for no connection (some 12 s there, 21 s without a link check).
NOTHING_TO_ACT_ON_BOUND = 8.0


class ChangeConnectionTest(ServiceTest):
    """A rename or a delete checks the module's link first, as a listing does: after an
    unplug and a plug with no call between, the first change connects the module again and
    does its work. One with nothing to act on among the user's files needs no module."""

    def enrol_four(self):
        self.start()
        for finger, touch in ((FINGER, "A"), ("left-thumb", "B"), ("left-index", "C"),
                              ("left-ring", "D")):
            self.assertEqual(self.enroll(finger, touch)[-1], ("EnrollStatus", USER, 0, ""))

    # A replug may be followed by a reply lost: the connection tries again.
    def test_the_first_change_after_a_replug_does_its_work(self):
        self.enrol_four()
        service = self.client.service
        replug = ("unplug", "plug")
        for what, lines, call, fingers, slots in (
                ("RenameFinger", replug, lambda: service.RenameFinger(USER, FINGER, "renamed"),
                 ["renamed", "left-thumb", "left-index", "left-ring"], "ok 0:A 1:B 2:C 3:D"),
                ("DeleteFinger", replug, lambda: service.DeleteFinger(USER, "left-thumb"),
                 ["renamed", "left-index", "left-ring"], "ok 0:A 2:C 3:D"),
                ("DeleteFinger after a lost reply", replug + ("fault lost-reply 1",),
                 lambda: service.DeleteFinger(USER, "left-ring"), ["renamed", "left-index"],
                 "ok 0:A 2:C"),
                ("DeleteAllFingers", replug, lambda: service.DeleteAllFingers(USER), [], "ok")):
            with self.subTest(what):
                for line in lines:
                    self.assertEqual(self.env.module(line), "ok", line)
                call()
                self.assertEqual(self.env.module("fault pending"), "ok")
                self.assertEqual(self.env.module("slots"), slots)
                self.assertEqual(sorted(service.ListFingers(USER)), sorted(fingers))
        self.assertEqual(self.records(), [])

    # A module that answers is not connected again: its channel is set up (0xB1) once.
    def test_a_working_module_keeps_its_connection(self):
        self.enrol_four()
        service = self.client.service
        connections = self.env.module("commands b1")
        service.Claim(USER, True)
        service.RenameFinger(USER, FINGER, "renamed")
        service.DeleteFinger(USER, "left-thumb")
        service.DeleteAllFingers(USER)
        self.assertEqual((self.records(), self.env.module("slots")), ([], "ok"))
        self.assertEqual(self.env.module("commands b1"), connections)
        service.CloseDevice()
        service.Claim(USER, True)
        self.assertNotEqual(self.env.module("commands b1"), connections)

    # With nothing to act on a change answers without waiting for the module (the stop of a
    # verification before it waits for its abort's answer, 2 s at most); with a finger to act
    # on, it answers the failure within the bus's default time, which the client here keeps,
    # and changes nothing.
    def test_a_module_that_answers_nothing(self):
        self.start()
        self.enroll()
        records = self.stored()
        slots = self.env.module("slots")
        service = self.client.service
        self.assertEqual(self.env.module("fault lost-reply 100000"), "ok")
        for what, call in (
                ("DeleteFinger of a user without files",
                 lambda **kw: service.DeleteFinger("carol", FINGER, **kw)),
                ("DeleteAllFingers of a user without files",
                 lambda **kw: service.DeleteAllFingers("carol", **kw)),
                ("RenameFinger of a user without files",
                 lambda **kw: service.RenameFinger("carol", FINGER, "renamed", **kw)),
                ("DeleteFinger of a name no file carries",
                 lambda **kw: service.DeleteFinger(USER, "no-such-finger", **kw)),
                ("RenameFinger of a name no file carries",
                 lambda **kw: service.RenameFinger(USER, "no-such-finger", "renamed", **kw))):
            with self.subTest(what):
                try:
                    call(timeout=NOTHING_TO_ACT_ON_BOUND)
                except dbus.DBusException as error:
                    self.fail("%s: %s" % (what, error))
        for what, call in (("DeleteFinger", lambda: service.DeleteFinger(USER, FINGER)),
                           ("RenameFinger", lambda: service.RenameFinger(USER, FINGER, "renamed")),
                           ("DeleteAllFingers", lambda: service.DeleteAllFingers(USER))):
            with self.subTest(what), self.assertRaises(dbus.DBusException) as refused:
                call()
            self.assertRegex(refused.exception.get_dbus_message(),
                             "^The fingers could not be listed: [A-Z_]+$", what)
        self.assertEqual(self.stored(), records)
        self.assertEqual(self.env.module("slots"), slots)

if __name__ == "__main__":
    SOURCE_DIR, BUILD_DIR = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)
