"""Figures of the running service against the emulated module (a timed script, not a
test): start-up time from exec to the name on the bus, match-to-signal latency, the
time StopVerify and DeleteFinger take during a verification, CPU while a verification
waits for a finger (a module that answers every state request at once, and one that
holds its answer), wake-ups and memory of the idle service. Signals are timestamped
by a listener process as they arrive. Writes the figures to a file and prints them.
Run as root: python3 bench/service_bench.py <source dir> <build dir> [out].

The emulated module runs inside the service's process (it is preloaded), so its
threads count in the CPU and wake-up figures."""

import json
import os
import statistics
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))

from service_env import SERVICE_NAME, OBJECT_PATH, ServiceEnvironment, wait_for  # noqa: E402

import dbus  # noqa: E402

USER = "bench"
FINGER = "finger"
ROUNDS = 20
# Measured once for the best-known open-source fingerprint daemon, on a private bus
# without a device; it is not run here.
PEER = {"idle wake-ups": "0.6 /s", "idle VmRSS": "9.0 MB", "idle anonymous memory": "1.1 MB"}

LISTENER = """import dbus, dbus.mainloop.glib, sys, time
from gi.repository import GLib
dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.bus.BusConnection(sys.argv[1])
def report(*args, **keywords):
    print(time.monotonic(), time.time(), keywords["member"], *args, flush=True)
bus.add_signal_receiver(report, dbus_interface=sys.argv[2], member_keyword="member")
bus.add_signal_receiver(report, signal_name="NameOwnerChanged", arg0=sys.argv[2],
                        member_keyword="member")
print("ready", flush=True)
GLib.MainLoop().run()
"""


class Listener:
    """A separate process that stamps every signal of the service as it arrives."""

    def __init__(self, env):
        self.process = subprocess.Popen(["/usr/bin/python3", "-c", LISTENER, env.bus_address,
                                         SERVICE_NAME], stdout=subprocess.PIPE, text=True)
        if self.process.stdout.readline().strip() != "ready":
            raise RuntimeError("the signal listener did not start")
        self.events = []
        self.lock = threading.Lock()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            monotonic, realtime, member, *args = line.split()
            with self.lock:
                self.events.append((float(monotonic), float(realtime), member, args))

    def wait(self, member, since, timeout=10.0, code=None):
        """The first event of that kind (and status code) stamped after `since`
        (monotonic), or None."""
        deadline = time.monotonic() + timeout
        while True:
            with self.lock:
                for event in self.events:
                    if event[2] == member and event[0] >= since and (
                            code is None or event[3][1] == str(code)):
                        return event
            if time.monotonic() >= deadline:
                return None
            time.sleep(0.002)

    def close(self):
        self.process.kill()
        self.process.wait()


def proc_status(pid):
    fields = {}
    for task in os.listdir("/proc/%d/task" % pid):
        with open("/proc/%d/task/%s/status" % (pid, task)) as status:
            for line in status:
                key, _, value = line.partition(":")
                if key in ("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches"):
                    fields["switches"] = fields.get("switches", 0) + int(value)
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            key, _, value = line.partition(":")
            if key in ("VmRSS", "RssAnon"):
                fields[key] = int(value.split()[0])
    return fields


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def median_ms(values):
    return "%.1f ms (median of %d)" % (statistics.median(values) * 1000, len(values)) if values \
        else "not measured"


class Bench:
    def __init__(self, source_dir, build_dir, cos_type):
        self.env = ServiceEnvironment(source_dir, build_dir)
        self.env.start_bus()
        self.env.start_logind()
        config = json.loads(self.env.default_config())
        config["support_cos_types"][0]["cos_type"] = cos_type
        self.env.write_config(json.dumps(config))
        self.listener = Listener(self.env)
        self.exec_stamp = os.path.join(self.env.root, "exec-time")
        command = self.env.service_command()
        # The shell stamps the moment it hands over to the program.
        command[-1] = command[-1].replace(" && exec env ", " && date +%%s.%%N > %s && exec env "
                                          % self.exec_stamp, 1)
        self.service = subprocess.Popen(command, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        self.env.service = self.service
        if not wait_for(lambda: self.env.bus().name_has_owner(SERVICE_NAME), timeout=60,
                        step=0.005):
            raise RuntimeError("the service did not take its name")
        self.bus = self.env.bus()
        self.proxy = dbus.Interface(self.bus.get_object(SERVICE_NAME, OBJECT_PATH), SERVICE_NAME)

    def start_up_seconds(self):
        owned = self.listener.wait("NameOwnerChanged", 0)
        with open(self.exec_stamp) as f:
            return owned[1] - float(f.read())

    def touch(self, finger):
        self.env.module("touch " + finger)
        time.sleep(0.15)
        self.env.module("lift")
        time.sleep(0.15)

    def enrol(self):
        self.proxy.Claim(USER, True)
        since = time.monotonic()
        self.proxy.Enroll(USER, FINGER)
        for _ in range(15):
            self.touch("A")
            if self.listener.wait("EnrollStatus", since, timeout=0, code=0) is not None:
                return
        raise RuntimeError("the enrolment did not finish")

    def waiting_verification(self):
        self.proxy.Verify(FINGER)
        time.sleep(0.5)

    def match_latencies(self):
        latencies = []
        for _ in range(ROUNDS):
            self.waiting_verification()
            touched = time.monotonic()
            self.env.module("touch A")
            event = self.listener.wait("VerifyStatus", touched)
            if event is not None:
                latencies.append(event[0] - touched)
            self.env.module("lift")
        return latencies

    def timed_calls(self, call):
        times = []
        for _ in range(ROUNDS // 2):
            self.waiting_verification()
            started = time.monotonic()
            call()
            times.append(time.monotonic() - started)
        return times

    def waiting_cpu_percent(self, seconds=5.0):
        self.waiting_verification()
        before = cpu_seconds(self.service.pid)
        time.sleep(seconds)
        used = cpu_seconds(self.service.pid) - before
        self.proxy.StopVerify()
        return 100.0 * used / seconds

    def idle(self, seconds=10.0):
        time.sleep(2.0)
        before = proc_status(self.service.pid)
        time.sleep(seconds)
        after = proc_status(self.service.pid)
        return (after["switches"] - before["switches"]) / seconds, after

    def close(self):
        self.listener.close()
        self.env.close()


def main(source_dir, build_dir, out_path):
    lines = []
    bench = Bench(source_dir, build_dir, 0xAC)
    try:
        lines.append("start-up, exec to name on the bus: %.1f ms" % (bench.start_up_seconds() * 1000))
        wakeups, status = bench.idle()
        lines.append("idle wake-ups: %.1f /s (peer %s)" % (wakeups, PEER["idle wake-ups"]))
        lines.append("idle VmRSS: %.1f MB (peer %s)" % (status["VmRSS"] / 1024, PEER["idle VmRSS"]))
        lines.append("idle anonymous memory: %.1f MB (peer %s)" % (
            status["RssAnon"] / 1024, PEER["idle anonymous memory"]))
        bench.enrol()
        lines.append("match to VerifyStatus: " + median_ms(bench.match_latencies()))
        lines.append("StopVerify during a verification: " +
                     median_ms(bench.timed_calls(bench.proxy.StopVerify)))
        lines.append("DeleteFinger during a verification: " + median_ms(
            bench.timed_calls(lambda: bench.proxy.DeleteFinger(USER, "absent"))))
        lines.append("CPU while waiting for a finger, state answered at once (0xAC): %.1f %%"
                     % bench.waiting_cpu_percent())
    finally:
        bench.close()
    bench = Bench(source_dir, build_dir, 0xD1)
    try:
        bench.env.module("state-poll held")
        bench.enrol()
        lines.append("CPU while waiting for a finger, state answer held (0xD1): %.1f %%"
                     % bench.waiting_cpu_percent())
        lines.append("StopVerify during a held verification (0xD1): " +
                     median_ms(bench.timed_calls(bench.proxy.StopVerify)))
    finally:
        bench.close()
    with open(out_path, "w") as out:
        out.write("\n".join(lines) + "\n")
    print(open(out_path).read(), end="")
    return 0


if __name__ == "__main__":
    out = sys.argv[3] if len(sys.argv) > 3 else os.path.join(sys.argv[2], "service_bench.txt")
    sys.exit(main(os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]), out))
