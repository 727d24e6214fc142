"""Installation test: installs into a staging directory, checks the systemd unit's
sandbox, and runs the installed service on a dbus-daemon whose configuration is the
distribution's own system.conf rooted in the staging directory, so the bus reads its
policies where a real system bus would. Run as root:
python3 test_install.py <source dir> <build dir>."""

import os
import re
import shutil
import subprocess
import sys
import unittest

import dbus

from service_env import SERVICE_NAME, OBJECT_PATH, ServiceEnvironment

SOURCE_DIR = BUILD_DIR = None
UNIT = "usr/local/lib/systemd/system/trfinger-service.service"
PROGRAM = "usr/local/bin/trfinger-service"
POLICY = "usr/share/dbus-1/system.d/com.vantorisk.tr560.fprint.conf"
CONFIG = "opt/apps/com.vantorisk.tr560/files/configs/com.vantorisk.tr560.json"
MOST_EXPOSURE = 2.0
DISTRIBUTION_BUS_CONFIG = "/usr/share/dbus-1/system.conf"


def rooted_bus_config(stage, socket):
    """The distribution's system bus configuration, with every path it reads moved
    below the staging directory and what a test bus cannot do (change user, fork,
    activate services) left out."""
    with open(DISTRIBUTION_BUS_CONFIG) as f:
        text = f.read()
    for dropped in (r"<user>[^<]*</user>", r"<fork\s*/>", r"<pidfile>[^<]*</pidfile>",
                    r"<syslog\s*/>", r"<servicehelper>[^<]*</servicehelper>",
                    r"<standard_system_servicedirs\s*/>", r"<include [^>]*selinux[^>]*>[^<]*</include>"):
        text = re.sub(dropped, "", text)
    text = re.sub(r"<listen>[^<]*</listen>", "<listen>unix:path=%s</listen>" % socket, text)
    text = text.replace(">/etc/dbus-1/", ">%s/etc/dbus-1/" % stage)
    return text


class InstallTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.env = ServiceEnvironment(SOURCE_DIR, BUILD_DIR)
        cls.stage = os.path.join(cls.env.root, "stage")
        subprocess.run(["cmake", "--install", BUILD_DIR], check=True, stdout=subprocess.DEVNULL,
                       env=dict(os.environ, DESTDIR=cls.stage))

    @classmethod
    def tearDownClass(cls):
        cls.env.close()

    def staged(self, path):
        return os.path.join(self.stage, path)

    def test_everything_is_installed(self):
        for path in (UNIT, PROGRAM, POLICY, CONFIG):
            self.assertTrue(os.path.isfile(self.staged(path)), path)

    def test_unit_sandbox(self):
        result = subprocess.run(["systemd-analyze", "security", "--offline=true", "--no-pager",
                                 self.staged(UNIT)], capture_output=True, text=True)
        found = re.search(r"Overall exposure level for \S+: (\d+\.\d+)", result.stdout)
        self.assertIsNotNone(found, result.stdout + result.stderr)
        self.assertLessEqual(float(found.group(1)), MOST_EXPOSURE, result.stdout)
        with open(self.staged(UNIT)) as f:
            unit = f.read()
        self.assertIn("RestartPreventExitStatus=255", unit)
        self.assertIn("ExecStart=/usr/local/bin/trfinger-service", unit)

    def test_installed_service_owns_its_name_on_the_distributions_bus(self):
        env = self.env
        bus_dir = os.path.dirname(self.staged(DISTRIBUTION_BUS_CONFIG.lstrip("/")))
        config = os.path.join(bus_dir, "system.conf")
        with open(config, "w") as out:
            out.write(rooted_bus_config(self.stage, env.bus_socket))
        env.start_bus(config_file=config)
        shutil.copy(self.staged(CONFIG), env.dirs["config"])
        service = env.start_service(program=self.staged(PROGRAM))
        self.assertIsNone(service.poll())
        self.assertTrue(env.bus().name_has_owner(SERVICE_NAME))

        proxy = env.bus().get_object(SERVICE_NAME, OBJECT_PATH)
        self.assertEqual(list(dbus.Interface(proxy, SERVICE_NAME).ListFingers("alice")), [])
        result = env.run_unprivileged(
            "import dbus\n"
            "bus = dbus.bus.BusConnection('%s')\n"
            "try:\n"
            "    bus.get_object('%s', '%s').ListFingers('alice', dbus_interface='%s')\n"
            "    print('allowed')\n"
            "except dbus.DBusException as e:\n"
            "    print(e.get_dbus_name())\n" % (env.bus_address, SERVICE_NAME, OBJECT_PATH,
                                                 SERVICE_NAME))
        self.assertEqual(result.stdout.strip(), "org.freedesktop.DBus.Error.AccessDenied",
                         result.stderr)


if __name__ == "__main__":
    SOURCE_DIR, BUILD_DIR = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)
