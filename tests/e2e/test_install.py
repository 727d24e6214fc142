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

from service_env import SERVICE_NAME, OBJECT_PATH, ServiceEnvironment, ShowsServiceLog

SOURCE_DIR = BUILD_DIR = None
UNIT = "lib/systemd/system/trfinger-service.service"
PROGRAM = "bin/trfinger-service"
# The prefix given only when installing, as a distribution's package build does.
INSTALL_TIME_PREFIX = "/usr"
POLICY = "usr/share/dbus-1/system.d/com.vantorisk.tr560.fprint.conf"
CONFIG = "opt/apps/com.vantorisk.tr560/files/configs/com.vantorisk.tr560.json"
MOST_EXPOSURE = 2.0
DISTRIBUTION_BUS_CONFIG = "/usr/share/dbus-1/system.conf"


def configured_prefix(build_dir):
    with open(os.path.join(build_dir, "CMakeCache.txt")) as f:
        return re.search(r"^CMAKE_INSTALL_PREFIX:PATH=(.*)$", f.read(), re.M).group(1)


def install(build_dir, stage, *options):
    subprocess.run(["cmake", "--install", build_dir, *options], check=True,
                   stdout=subprocess.DEVNULL, env=dict(os.environ, DESTDIR=stage))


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


class InstallTest(ShowsServiceLog, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.env = ServiceEnvironment(SOURCE_DIR, BUILD_DIR)
        cls.stage = os.path.join(cls.env.root, "stage")
        cls.prefix = configured_prefix(BUILD_DIR).lstrip("/")
        install(BUILD_DIR, cls.stage)
        cls.late_stage = os.path.join(cls.env.root, "late-stage")
        install(BUILD_DIR, cls.late_stage, "--prefix", INSTALL_TIME_PREFIX)

    @classmethod
    def tearDownClass(cls):
        cls.env.close()

    def staged(self, path):
        return os.path.join(self.stage, path)

    def test_everything_is_installed(self):
        for path in (os.path.join(self.prefix, UNIT), os.path.join(self.prefix, PROGRAM),
                     POLICY, CONFIG):
            self.assertTrue(os.path.isfile(self.staged(path)), path)

    def test_unit_starts_the_program_where_the_install_put_it(self):
        for stage, prefix in ((self.stage, self.prefix),
                              (self.late_stage, INSTALL_TIME_PREFIX.lstrip("/"))):
            with self.subTest(prefix=prefix):
                self.assertTrue(os.path.isfile(os.path.join(stage, prefix, PROGRAM)))
                with open(os.path.join(stage, prefix, UNIT)) as f:
                    unit = f.read()
                self.assertIn("\nExecStart=/%s/%s\n" % (prefix, PROGRAM), unit)

    def test_unit_sandbox(self):
        unit_path = self.staged(os.path.join(self.prefix, UNIT))
        result = subprocess.run(["systemd-analyze", "security", "--offline=true", "--no-pager",
                                 unit_path], capture_output=True, text=True)
        found = re.search(r"Overall exposure level for \S+: (\d+\.\d+)", result.stdout)
        self.assertIsNotNone(found, result.stdout + result.stderr)
        self.assertLessEqual(float(found.group(1)), MOST_EXPOSURE, result.stdout)
        with open(unit_path) as f:
            self.assertIn("RestartPreventExitStatus=255", f.read())

    def test_installed_service_owns_its_name_on_the_distributions_bus(self):
        env = self.env
        bus_dir = os.path.dirname(self.staged(DISTRIBUTION_BUS_CONFIG.lstrip("/")))
        config = os.path.join(bus_dir, "system.conf")
        with open(config, "w") as out:
            out.write(rooted_bus_config(self.stage, env.bus_socket))
        env.start_bus(config_file=config)
        shutil.copy(self.staged(CONFIG), env.dirs["config"])
        service = env.start_service(program=self.staged(os.path.join(self.prefix, PROGRAM)))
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
