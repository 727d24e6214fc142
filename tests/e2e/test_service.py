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
from service_env import SERVICE_NAME, OBJECT_PATH, ServiceClient, ServiceEnvironment

SOURCE_DIR = BUILD_DIR = None
USER = "alice"
FINGER = "right-index"


class ServiceTest(unittest.TestCase):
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
            self.fail("the service ended: %s" % service.stdout.read().decode())
        self.client = ServiceClient(self.env)
        return self.client

    def records(self, user=USER):
        directory = os.path.join(self.env.dirs["records"], "modes/tr560", user)
        return sorted(os.listdir(directory)) if os.path.isdir(directory) else []

    def enroll(self, finger=FINGER, touch="A"):
        client = self.client
        client.service.Claim(USER, True)
        client.signals.clear()
        client.service.Enroll(USER, finger)
        for _ in range(20):
            self.assertTrue(self.env.module("touch " + touch).startswith("ok"))
            client.pump(0.2)
            self.env.module("lift")
            client.pump(0.2)
            if any(s[0] == "EnrollStatus" and s[2] != 2 for s in client.signals):
                break
        return [s for s in client.signals if s[0] == "EnrollStatus"]

    def verify(self, touch):
        client = self.client
        client.signals.clear()
        client.service.Verify(FINGER)
        client.pump(0.3)
        self.env.module("touch " + touch)
        result = client.wait_signal(lambda s: s[0] == "VerifyStatus")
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


class StartUpTest(ServiceTest):
    def exit_status(self, with_module=True):
        service = self.env.start_service(with_module=with_module, wait=False)
        try:
            return service.wait(30)
        finally:
            self.env.stop_service()

    def test_no_configuration(self):
        os.remove(os.path.join(self.env.dirs["config"], "com.vantorisk.tr560.json"))
        self.assertEqual(self.exit_status(), 255)

    def test_required_module_missing(self):
        self.assertEqual(self.exit_status(with_module=False), 255)

    def test_second_instance(self):
        self.start()
        other = subprocess.Popen(self.env.service_command(with_module=False),
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.env.write_config(self.env.default_config().replace(
            '"need_check_dev_count": 1', '"need_check_dev_count": 0'))
        self.assertEqual(other.wait(30), 255)


class AccessTest(ServiceTest):
    def test_caller_that_is_not_root_is_refused(self):
        self.start()
        script = ("import dbus\n"
                  "bus = dbus.bus.BusConnection('%s')\n"
                  "svc = dbus.Interface(bus.get_object('%s', '%s'), '%s')\n"
                  "try:\n"
                  "    svc.ListFingers('alice')\n"
                  "    print('allowed')\n"
                  "except dbus.DBusException as e:\n"
                  "    print(e.get_dbus_name())\n") % (self.env.bus_address, SERVICE_NAME,
                                                     OBJECT_PATH, SERVICE_NAME)
        result = subprocess.run(["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                 "/usr/bin/python3", "-c", script],
                                capture_output=True, text=True, timeout=30)
        self.assertEqual(result.stdout.strip(), "org.freedesktop.DBus.Error.AccessDenied",
                         result.stderr)

    def test_traversal_user_id_is_refused_and_writes_nothing(self):
        client = self.start()
        for bad in ("../../etc", "a/b", "", "..", "x" * 256):
            with self.assertRaises(dbus.DBusException) as refused:
                client.service.Claim(bad, True)
            self.assertEqual(refused.exception.get_dbus_name(),
                             "org.freedesktop.DBus.Error.InvalidArgs")
        with self.assertRaises(dbus.DBusException):
            client.service.Enroll(USER, "n" * 600)
        self.assertEqual(os.listdir(self.env.dirs["records"]), [])


class ScenarioTest(ServiceTest):
    def test_enrol_verify_list_rename_delete(self):
        self.start()
        statuses = self.enroll()
        self.assertEqual(statuses[-2:], [("EnrollStatus", USER, 2, '{"progress": 100}'),
                                         ("EnrollStatus", USER, 0, "")])
        progress = [s[3] for s in statuses if s[2] == 2]
        self.assertEqual(len(progress), len(set(progress)))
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


class PowerTest(ServiceTest):
    def test_sleep_pauses_module_traffic(self):
        self.start()
        self.enroll()
        self.client.service.Verify(FINGER)
        self.client.pump(0.3)
        self.env.prepare_for_sleep(True)
        time.sleep(0.5)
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
        self.client.service.Verify(FINGER)
        self.client.pump(0.3)
        self.env.module("unplug")
        result = self.client.wait_signal(lambda s: s[0] == "VerifyStatus", timeout=60)
        self.assertEqual(result, ("VerifyStatus", USER, 4, ""))
        self.env.module("plug")
        self.client.service.Claim(USER, True)
        self.assertEqual(self.verify("A"), ("VerifyStatus", USER, 0, ""))


if __name__ == "__main__":
    SOURCE_DIR, BUILD_DIR = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)
