"""Figures of the running service (a timed script, not a test): time from start to its
name on the bus, time from the emulated module's match to the VerifyStatus signal
(median of 20), and the resident memory of the idle service. Writes them to a file
and prints it. Run as root: python3 bench/service_bench.py <source dir> <build dir> [out]."""

import os
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))

from service_env import SERVICE_NAME, ServiceClient, ServiceEnvironment, wait_for  # noqa: E402

ROUNDS = 20


def resident_kib(pid):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return -1


def main(source_dir, build_dir, out_path):
    env = ServiceEnvironment(source_dir, build_dir)
    try:
        env.start_bus()
        env.start_logind()
        env.write_config(env.default_config())
        started = time.monotonic()
        service = env.start_service(wait=False)
        wait_for(lambda: env.bus().name_has_owner(SERVICE_NAME), timeout=60, step=0.005)
        start_seconds = time.monotonic() - started

        client = ServiceClient(env)
        time.sleep(1.0)
        idle_kib = resident_kib(service.pid)

        client.service.Claim("bench", True)
        client.service.Enroll("bench", "finger")
        for _ in range(20):
            env.module("touch A")
            client.pump(0.2)
            env.module("lift")
            client.pump(0.2)
            if any(s[0] == "EnrollStatus" and s[2] != 2 for s in client.signals):
                break

        latencies = []
        for _ in range(ROUNDS):
            client.signals.clear()
            client.service.Verify("finger")
            client.pump(0.3)
            touched = time.monotonic()
            env.module("touch A")
            if client.wait_signal(lambda s: s[0] == "VerifyStatus", timeout=10) is not None:
                latencies.append(time.monotonic() - touched)
            env.module("lift")

        lines = [
            "start to name on the bus: %.1f ms" % (start_seconds * 1000),
            "match to VerifyStatus, median of %d: %.1f ms" % (
                len(latencies), statistics.median(latencies) * 1000 if latencies else -1),
            "resident memory of the idle service: %d KiB" % idle_kib,
        ]
    finally:
        env.close()
    with open(out_path, "w") as out:
        out.write("\n".join(lines) + "\n")
    print(open(out_path).read(), end="")
    return 0


if __name__ == "__main__":
    out = sys.argv[3] if len(sys.argv) > 3 else os.path.join(sys.argv[2], "service_bench.txt")
    sys.exit(main(os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]), out))
