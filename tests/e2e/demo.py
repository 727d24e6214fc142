"""Runs the fingerprint service against the emulated module and walks through what the
desktop's login framework does with it, printing every signal as it arrives."""

import sys

from service_env import (ServiceClient, ServiceEnvironment, start_operation, touch_and_lift,
                         waited)

USER = "demo-user"


def main(source_dir, build_dir):
    env = ServiceEnvironment(source_dir, build_dir, capture_syslog=False)
    try:
        env.start_bus()
        env.start_logind()
        env.write_config(env.default_config())
        print("starting trfinger-service on a private system bus ...")
        service = env.start_service()
        if service.poll() is not None:
            print("the service ended:", env.service_output())
            return 1
        client = ServiceClient(env)
        client.on_signal = lambda s: print("  signal", s[0], s[1:])
        call = lambda text, result: print(text, "->", result)

        call("Claim(%s, true)" % USER, client.service.Claim(USER, True))
        # Each finger is laid on once the module is polled for it, as a user waits for the
        # prompt.
        start_operation(env, client, lambda: call("Enroll(%s, right-index)" % USER,
                                                  client.service.Enroll(USER, "right-index")))
        for _ in range(20):
            if any(s[0] == "EnrollStatus" and s[2] != 2 for s in client.signals):
                break
            print("  module: touch A")
            touch_and_lift(env, client, "touch A")

        for finger, who in (("A", "the same finger"), ("B", "another finger")):
            client.signals.clear()
            start_operation(env, client, lambda: call("Verify(right-index) with %s" % who,
                                                      client.service.Verify("right-index")))
            env.module("touch " + finger)
            waited(client.wait_signal(lambda s: s[0] == "VerifyStatus"), "a VerifyStatus")
            env.module("lift")

        call("ListFingers(%s)" % USER, list(map(str, client.service.ListFingers(USER))))
        call("RenameFinger(right-index -> left-thumb)",
             client.service.RenameFinger(USER, "right-index", "left-thumb"))
        call("ListFingers(%s)" % USER, list(map(str, client.service.ListFingers(USER))))
        call("DeleteFinger(left-thumb)", client.service.DeleteFinger(USER, "left-thumb"))
        call("ListFingers(%s)" % USER, list(map(str, client.service.ListFingers(USER))))
        client.pump(0.5)
        print("done")
        return 0
    finally:
        env.close()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
