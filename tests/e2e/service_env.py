"""A private system bus, a mocked logind and a private mount namespace in which the
real fingerprint service runs against the emulated module.

The service keeps its fixed paths; temporary directories are mounted over them in a
mount namespace of the service's own. A fixed path that the machine lacks gets its mount
point inside an overlay of its nearest existing parent, so nothing of the machine is
touched, not even by an empty directory.
"""

import os
import select
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import dbus

SERVICE_NAME = "com.vantorisk.tr560.fprint"
OBJECT_PATH = "/com/vantorisk/tr560"

RECORD_DIR = "/var/lib/veriva-authentication"
CONFIG_DIR = "/opt/apps/com.vantorisk.tr560/files/configs"
TEMPLATE_DIR = "/etc/trfingers"
ALGORITHM_DIR = "/etc/trfingeralg"
FIXED_DIRS = {"records": RECORD_DIR, "config": CONFIG_DIR, "templates": TEMPLATE_DIR,
              "algorithm": ALGORITHM_DIR}
# How much of the end of a service's log a failed test shows.
LOG_TAIL_BYTES = 64 << 10

BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path={socket}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_type="method_call"/>
    <allow send_type="signal"/>
    <allow send_type="method_return"/>
    <allow send_type="error"/>
    <allow receive_type="method_call"/>
    <allow receive_type="signal"/>
    <allow receive_type="method_return"/>
    <allow receive_type="error"/>
  </policy>
  <include>{policy}</include>
{extra}
</busconfig>
"""

# Lets every user reach the service, as a mistaken bus policy would: the service's own
# caller check is then all that stands in the way.
OPEN_POLICY = """  <policy context="default">
    <allow send_destination="com.vantorisk.tr560.fprint"/>
    <allow receive_sender="com.vantorisk.tr560.fprint"/>
  </policy>"""


def wait_for(condition, timeout=10.0, step=0.05):
    """Polls until condition() is true; False when the time runs out."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(step)
    return False


def waited(result, what):
    """The result of a wait (a condition met, a signal, a line); when the wait came to
    nothing (False, None, an empty line), a test failure that says what it waited for.
    A test goes no further on a wait that timed out: what follows would fail for the
    wrong reason, or pass."""
    if not result:
        raise AssertionError("waited in vain for " + what)
    return result


def overlay_mount(target, layer):
    """A shell command that lays an overlay over `target`; what is written there goes to
    `layer`/upper. Makes the layer's two directories."""
    for part in ("upper", "work"):
        os.makedirs(os.path.join(layer, part))
    return ("mount -t overlay overlay -o lowerdir={0},upperdir={1}/upper,workdir={1}/work {0}"
            .format(target, layer))


def paths_in(folder):
    """Every path below `folder`, relative to it."""
    return sorted(os.path.relpath(os.path.join(top, name), folder)
                  for top, dirs, files in os.walk(folder) for name in dirs + files)


def nearest_existing_directory(path):
    """The path itself when it is a directory, else the nearest directory above it."""
    while not os.path.isdir(path):
        path = os.path.dirname(path)
    return path


def fixed_path_parents():
    """The nearest existing directory above each fixed path, each once."""
    return {nearest_existing_directory(os.path.dirname(target))
            for target in FIXED_DIRS.values()}


def first_line(process, what, timeout=10.0):
    """The first line that a process writes on its piped output, within `timeout`
    seconds; a test failure naming `what` when none comes."""
    ready = select.select([process.stdout], [], [], timeout)[0]
    return waited(ready and process.stdout.readline(), what)


def ends_operation(signal):
    """A status that ends an enrolment (neither a stage nor a retry) or a verification
    (not a retry)."""
    if signal[0] == "EnrollStatus":
        return signal[2] not in (2, 3)
    return signal[0] == "VerifyStatus" and signal[2] != 3


def start_operation(env, client, call, timeout=30.0):
    """Makes a call that starts an enrolment or a verification and waits until the module
    is polled for its touch (a finger laid on before that is not taken) or a status has
    ended it. No other operation may be polling the module at the call. The test fails
    when the time runs out."""
    polls = env.touch_polls()
    seen = len(client.signals)
    call()
    waited(client.wait_until(lambda: env.touch_polls() > polls or any(
        ends_operation(s) for s in client.signals[seen:]), timeout),
        "the module to be polled for a touch or a status to end the operation")


def touch_and_lift(env, client, line, timeout=30.0):
    """Lays a finger on the sensor (`line`: "touch <finger> [quality]") and lifts it once
    the service has reported the touch and the module has been polled since, or a status
    has ended the running operation: a next touch then meets an operation that waits for
    it. (A module whose state requests are held is polled by the library's own worker,
    which keeps only the latest news for the service: the report is what counts.)
    The test fails when the module refuses the touch or it is not read in time."""
    seen = len(client.signals)
    # A held request is counted when it comes, before the touch that answers it, and the
    # library's worker sends the next one at once, which may be counted before a count
    # taken after the touch: no later request comes before the next touch. There the polls
    # are counted from before the touch. Elsewhere a poll is counted only once the touch's
    # news are taken, so the count after the touch leaves out the polls before it.
    held = env.held_state_requests
    polls = env.touch_polls() if held else None
    answer = env.module(line)
    if not held:
        polls = env.touch_polls()

    def read():
        statuses = [s for s in client.signals[seen:] if s[0] in ("EnrollStatus", "VerifyStatus")]
        return (any(ends_operation(s) for s in statuses)
                or bool(statuses) and env.touch_polls() > polls)

    taken = answer.startswith("ok") and client.wait_until(read, timeout)
    env.module("lift")
    if not answer.startswith("ok"):
        raise AssertionError("the module refused %r: %s" % (line, answer))
    waited(taken, "a status reporting %r and a poll since, or a status ending the operation"
           % line)


# Every environment made in this process, in order: a failed test shows the logs of those
# made while it ran (see ShowsServiceLog).
_environments = []


class ServiceEnvironment:
    """Owns the bus, the logind mock, the temporary directories and the service.

    The service's output and what its programs send to the system log (with
    `capture_syslog`, through a preloaded library of the build) go to one log file, whose
    end outlives the environment for a failed test to show."""

    def __init__(self, source_dir, build_dir, capture_syslog=True):
        self.source_dir = source_dir
        self.build_dir = build_dir
        self.capture_syslog = capture_syslog
        self.root = tempfile.mkdtemp(prefix="trfinger-e2e-")
        self.log_path = os.path.join(self.root, "service.log")
        self.log_offset = 0  # where the last service's output begins
        self.kept_log = None
        _environments.append(self)
        os.chmod(self.root, 0o755)  # the unprivileged test client reaches the bus socket
        self.dirs = {}
        for key in FIXED_DIRS:
            self.dirs[key] = os.path.join(self.root, key)
            os.makedirs(self.dirs[key])
        self.bus_socket = os.path.join(self.root, "system_bus_socket")
        self.bus_address = "unix:path=" + self.bus_socket
        self.module_state = os.path.join(self.root, "module.state")
        self.module_control = os.path.join(self.root, "module.sock")
        self.bus_process = None
        self.logind_process = None
        self.service = None
        # Fault libraries preloaded into the service beside the module, with the variables
        # that aim them ("NAME=value").
        self.fault_preloads = []
        self.fault_variables = []
        self.held_state_requests = False

    # -- the bus and logind -------------------------------------------------

    def start_bus(self, extra_policy="", config_file=None):
        """Starts a private system bus: by default one that lets everything through but
        what the service's own policy forbids; `config_file` replaces that configuration."""
        config = config_file or os.path.join(self.root, "bus.conf")
        if config_file is None:
            with open(config, "w") as out:
                out.write(BUS_CONFIG.format(
                    socket=self.bus_socket,
                    policy=os.path.join(self.source_dir,
                                        "service/install/com.vantorisk.tr560.fprint.conf"),
                    extra=extra_policy))
        self.bus_process = subprocess.Popen(
            ["dbus-daemon", "--config-file=" + config, "--nofork", "--nopidfile",
             "--print-address"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        # The address comes once the daemon listens; its socket file comes before that.
        try:
            first_line(self.bus_process, "the private system bus daemon's address")
        finally:
            self.bus_process.stdout.close()
        os.environ["DBUS_SYSTEM_BUS_ADDRESS"] = self.bus_address

    def start_logind(self):
        env = dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS=self.bus_address)
        self.logind_process = subprocess.Popen(
            ["/usr/bin/python3", "-m", "dbusmock", "--system", "--template", "logind"],
            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if not wait_for(lambda: self.bus().name_has_owner("org.freedesktop.login1")):
            raise RuntimeError("the logind mock did not start")

    def bus(self):
        return dbus.bus.BusConnection(self.bus_address)

    def prepare_for_sleep(self, sleeping):
        """Has the logind mock announce that the system goes to sleep or wakes up."""
        logind = self.bus().get_object("org.freedesktop.login1", "/org/freedesktop/login1")
        logind.EmitSignal("org.freedesktop.login1.Manager", "PrepareForSleep", "b",
                          [dbus.Boolean(sleeping)], dbus_interface="org.freedesktop.DBus.Mock")

    # -- the service --------------------------------------------------------

    def write_config(self, text):
        with open(os.path.join(self.dirs["config"], "com.vantorisk.tr560.json"), "w") as out:
            out.write(text)

    def default_config(self):
        with open(os.path.join(self.source_dir, "service/install/com.vantorisk.tr560.json")) as src:
            return src.read()

    def mount_script(self):
        """Shell commands, run inside the namespace, that put the temporary directories
        over the fixed paths.

        The nearest existing directory above each fixed path is overlaid, whether the fixed
        path is there or not, so that its mount point is made in the overlay, never on the
        machine, even when the path goes between this look and the mount. The overlays come
        first, the outer ones before those within them: an overlay laid after a bind
        mount below it would hide that mount, and the service would write where the test
        does not look."""
        steps = []
        for parent in sorted(fixed_path_parents(), key=len):
            # A layer per namespace: two services at once cannot share a work directory.
            layer = tempfile.mkdtemp(prefix="overlay", dir=self.root)
            steps.append(overlay_mount(parent, layer))
        for key, target in FIXED_DIRS.items():
            steps.append("mkdir -p {1} && mount --bind {0} {1}".format(self.dirs[key], target))
        return " && ".join(steps)

    def service_command(self, with_module=True, program=None):
        program = program or os.path.join(self.build_dir, "trfinger-service")
        preloads = ["libusbemu_preload.so"] + self.fault_preloads
        env = ["DBUS_SYSTEM_BUS_ADDRESS=" + self.bus_address]
        if self.capture_syslog:
            preloads.append("libsyslog_capture_preload.so")
            env.append("TRF_SYSLOG_FILE=" + self.log_path)
        env += ["LD_PRELOAD=" + ":".join(os.path.join(self.build_dir, name) for name in preloads)]
        env += self.fault_variables
        if with_module:
            env += ["TRF_EMULATOR_STATE=" + self.module_state,
                    "TRF_EMULATOR_CONTROL=" + self.module_control]
        return ["unshare", "--mount", "--propagation", "private", "--", "sh", "-c",
                self.mount_script() + " && exec env " + " ".join(shlex.quote(e) for e in env) +
                " " + program]

    def start_service(self, with_module=True, wait=True, program=None):
        # A file rather than a pipe: nobody reads a pipe while the service runs, and a full
        # one would stop the service at its next line.
        with open(self.log_path, "ab") as log:
            self.log_offset = log.tell()
            self.service = subprocess.Popen(self.service_command(with_module, program),
                                            stdout=log, stderr=subprocess.STDOUT)
        if wait and not wait_for(lambda: self.service.poll() is not None
                                 or self.bus().name_has_owner(SERVICE_NAME), timeout=30):
            raise RuntimeError("the service did not take its name")
        return self.service

    def stop_service(self):
        # The module lives in the service's process: a new one answers at once again.
        self.held_state_requests = False
        if self.service is not None:
            if self.service.poll() is None:
                self.service.send_signal(signal.SIGTERM)
                try:
                    self.service.wait(10)
                except subprocess.TimeoutExpired:
                    self.service.kill()
                    self.service.wait()
        self.service = None

    def service_output(self):
        """What the service started last has written so far, its system log lines among
        it."""
        with open(self.log_path, "rb") as log:
            log.seek(self.log_offset)
            return log.read().decode(errors="replace")

    def log_tail(self):
        """The end of the log, from the start of a line, at most LOG_TAIL_BYTES long."""
        if self.kept_log is not None:
            return self.kept_log
        try:
            with open(self.log_path, "rb") as log:
                log.seek(0, os.SEEK_END)
                start = max(0, log.tell() - LOG_TAIL_BYTES)
                log.seek(start)
                tail = log.read()
        except FileNotFoundError:
            return ""
        if start > 0:
            tail = tail[tail.find(b"\n") + 1:]
        return tail.decode(errors="replace")

    def module(self, line):
        """Sends one control command to the emulated module; returns its answer."""
        import socket
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as sock:
            sock.settimeout(5)
            sock.connect(self.module_control)
            sock.sendall(line.encode() + b"\n")
            answer = b""
            while not answer.endswith(b"\n"):
                chunk = sock.recv(4096)
                if not chunk:
                    break
                answer += chunk
            return answer.decode().strip()

    def hold_state_requests(self):
        """Has the module hold its answer to each state request until it has news; the
        module's answer."""
        answer = self.module("state-poll held")
        self.held_state_requests = answer == "ok"
        return answer

    def touch_polls(self):
        """How often the module has been polled for a touch: state requests that found an
        enrolment or a match waiting, and capture reads. A poll counted after a touch has
        seen it: a capture read saw the finger, a state request came after its news."""
        return sum(int(self.module(verb).split()[-1])
                   for verb in ("waiting-polls", "capture-reads"))

    def run_unprivileged(self, script, timeout=30):
        """Runs a Python script as nobody; returns the finished process."""
        return subprocess.run(["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                               "/usr/bin/python3", "-c", script],
                              capture_output=True, text=True, timeout=timeout)

    def module_fingers_file(self):
        return self.module_state + ".fingers"

    def close(self):
        self.stop_service()
        for process in (self.logind_process, self.bus_process):
            if process is not None and process.poll() is None:
                process.terminate()
                try:
                    process.wait(5)
                except subprocess.TimeoutExpired:
                    process.kill()
        os.environ.pop("DBUS_SYSTEM_BUS_ADDRESS", None)
        self.kept_log = self.log_tail()
        shutil.rmtree(self.root, ignore_errors=True)


class ShowsServiceLog:
    """Mixed into a test case before unittest.TestCase: a test that fails or errs writes to
    standard error the end of the log of its environment (`env`) and of each one made while
    it ran, where the test command prints the failure."""

    def run(self, result=None):
        if result is None:
            return super().run(result)
        failed = len(result.failures) + len(result.errors)
        first = len(_environments)
        try:
            return super().run(result)
        finally:
            made = _environments[first:]
            del _environments[first:]
            own = getattr(self, "env", None)
            if own is not None and own not in made:
                made.insert(0, own)
            if len(result.failures) + len(result.errors) > failed:
                for env in made:
                    sys.stderr.write("\n--- the end of the service's log (%s) ---\n%s"
                                     "--- end of the log ---\n" % (env.log_path, env.log_tail()))
                sys.stderr.flush()


class ServiceClient:
    """Calls the service and records its signals, in the order they arrive."""

    def __init__(self, env):
        import dbus.mainloop.glib
        from gi.repository import GLib
        self._glib = GLib
        dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
        self.connection = dbus.bus.BusConnection(env.bus_address)
        self.signals = []
        self.on_signal = None
        proxy = self.connection.get_object(SERVICE_NAME, OBJECT_PATH)
        self.service = dbus.Interface(proxy, SERVICE_NAME)
        self.properties = dbus.Interface(proxy, "org.freedesktop.DBus.Properties")
        for name in ("EnrollStatus", "VerifyStatus", "Touch"):
            self.connection.add_signal_receiver(
                self._recorder(name), signal_name=name, dbus_interface=SERVICE_NAME,
                path=OBJECT_PATH)

    def _recorder(self, name):
        def record(*args):
            entry = (name,) + tuple(self._plain(a) for a in args)
            self.signals.append(entry)
            if self.on_signal is not None:
                self.on_signal(entry)
        return record

    @staticmethod
    def _plain(value):
        if isinstance(value, dbus.String):
            return str(value)
        if isinstance(value, dbus.Boolean):
            return bool(value)
        if isinstance(value, (dbus.Int32, dbus.Int64, dbus.UInt32)):
            return int(value)
        return value

    def pump(self, seconds=0.0):
        """Delivers the signals that arrived, waiting up to `seconds` for more."""
        context = self._glib.MainContext.default()
        deadline = time.monotonic() + seconds
        while True:
            while context.iteration(False):
                pass
            if time.monotonic() >= deadline:
                return
            time.sleep(0.01)

    def wait_until(self, condition, timeout=30.0):
        """Delivers signals until condition() holds; False when the time runs out."""
        deadline = time.monotonic() + timeout
        while not condition():
            if time.monotonic() >= deadline:
                return False
            self.pump(0.05)
        return True

    def wait_signal(self, predicate, timeout=20.0):
        """Waits for a recorded signal that satisfies predicate; returns it or None."""
        deadline = time.monotonic() + timeout
        seen = 0
        while time.monotonic() < deadline:
            self.pump(0.05)
            for entry in self.signals[seen:]:
                if predicate(entry):
                    return entry
            seen = len(self.signals)
        return None
