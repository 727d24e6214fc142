"""End-to-end: one reply of the emulated module lost, or late past the time its command
waits, at each step of each road, on both module kinds. In every row the call that meets
the fault answers within BOUND, the interface answers meanwhile, an operation that met
the fault ends with a status, the next verification matches without a restart, and the
record files and the module's slots are as they should be.
Run as root: python3 test_reply_faults.py <source dir> <build dir>."""

import collections
import os
import sys
import time
import unittest

import dbus

import test_service
from service_env import SERVICE_NAME, OBJECT_PATH, ends_operation, waited
from test_service import FINGER, MATCH, USER, ServiceTest, config_with

# Seconds within which a call that meets one lost or late reply answers, and the interface
# answers meanwhile: the longest exchange (a capture poll, 4 s), the read of its late
# reply (1 s), an abort and a reconnection, with a wide margin.
BOUND = 15.0
# A late reply comes this much after its command gave up.
LATE_BY_MS = 150
SECOND = "second"

# One row: `road` makes the call (one of ROADS below), `command` is the module
# command whose reply is hit (hex) and `nth` which of its replies from the moment the
# fault is armed; `limit` is how long, in milliseconds, that command waits for it.
Row = collections.namedtuple("Row", "road command nth limit", defaults=(1, 300))

# The abort, on the roads of both module kinds.
ABORT_ROWS = [Row(road, "f2") for road in ("release", "stop_verify", "stop_enroll",
                                           "delete_during_verify", "enroll", "verify")]

CHIP_ROWS = [
    Row("list", "1f"),
    Row("claim", "a1"),
    Row("rename", "1f"),
    Row("delete", "0c"),
    Row("enroll", "1f"),
    Row("enroll", "31"),
    Row("enroll", "f1", limit=2000),
    Row("verify", "33"),
    Row("verify", "f1", nth=2, limit=2000),
] + ABORT_ROWS

HOST_ROWS = [
    Row("list", "a1"),
    Row("claim", "a1"),
    Row("enroll", "20"),
    Row("enroll", "21", limit=4000),
    Row("verify", "20"),
    Row("verify", "21", nth=2, limit=4000),
] + ABORT_ROWS


def fault_line(row, late):
    """The emulator's command that hits the row's reply."""
    if late:
        return "fault slow-reply %d %s %d" % (row.limit + LATE_BY_MS, row.command, row.nth)
    return "fault lost-reply 1 %s %d" % (row.command, row.nth)


def verifying(test):
    test.start_operation(lambda: test.client.service.Verify(FINGER))


def enrolling(test):
    test.start_operation(lambda: test.client.service.Enroll(USER, SECOND))


def second_finger(test):
    test.assertEqual(test.enroll(SECOND, touch="B")[-1], ("EnrollStatus", USER, 0, ""))


# The roads of the table: what runs before the fault is armed, and the call that meets it.
ROADS = {
    "list": (None, lambda service, **kw: service.ListFingers(USER, **kw)),
    "claim": (None, lambda service, **kw: service.Claim(USER, True, **kw)),
    "release": (None, lambda service, **kw: service.Claim(USER, False, **kw)),
    "stop_verify": (verifying, lambda service, **kw: service.StopVerify(**kw)),
    "stop_enroll": (enrolling, lambda service, **kw: service.StopEnroll(**kw)),
    # A name no file carries: only the stop of the verification talks to the module.
    "delete_during_verify": (
        verifying, lambda service, **kw: service.DeleteFinger(USER, "nobody", **kw)),
    "rename": (None, lambda service, **kw: service.RenameFinger(USER, FINGER, SECOND, **kw)),
    "delete": (second_finger, lambda service, **kw: service.DeleteFinger(USER, SECOND, **kw)),
    "enroll": (None, lambda service, **kw: service.Enroll(USER, SECOND, **kw)),
    "verify": (None, lambda service, **kw: service.Verify(FINGER, **kw)),
}


class ReplyFaultTest(ServiceTest):
    ROWS = []
    COS_TYPE = 0xAC

    def setUp(self):
        super().setUp()
        self.env.write_config(config_with(self.env, cos_type=self.COS_TYPE))

    def slots(self):
        return self.env.module("slots")

    def timed(self, what, call):
        """Makes a call that must answer within BOUND; its result."""
        start = time.monotonic()
        try:
            result = call(timeout=BOUND)
        except dbus.DBusException as error:
            if error.get_dbus_name() == "org.freedesktop.DBus.Error.NoReply":
                raise AssertionError("%s: no answer within %.0f s" % (what, BOUND))
            result = error.get_dbus_name()
        self.assertLess(time.monotonic() - start, BOUND, what)
        return result

    def interface_answers(self, what):
        """ListFingers from a second client and Introspect answer meanwhile."""
        bus = dbus.bus.BusConnection(self.env.bus_address)
        try:
            proxy = bus.get_object(SERVICE_NAME, OBJECT_PATH)
            self.timed(what + ", Introspect meanwhile", lambda **kw: proxy.Introspect(
                dbus_interface="org.freedesktop.DBus.Introspectable", **kw))
            self.timed(what + ", ListFingers meanwhile", lambda **kw: proxy.ListFingers(
                USER, dbus_interface=SERVICE_NAME, **kw))
        finally:
            bus.close()

    def end_operation(self, row, what, polls):
        """The operation that met the fault ends with a status, or survives it and goes
        on polling the module for a touch (`polls`: the polls for a touch before the
        fault); one that survived is ended as a user would: a verification by the
        enrolled finger's touch, an enrolment by its stop."""
        if row.road in ("stop_verify", "delete_during_verify"):
            # A stopped verification ends without a status of its own: nothing reads a
            # touch any more.
            self.assertEqual(self.unread_touch("A", seconds=0.5), [], what)
            return
        if row.road not in ("enroll", "verify", "stop_enroll"):
            return

        def ended():
            return any(ends_operation(s) for s in self.client.signals)

        # A poll after the one that met the fault, which may be counted.
        waited(self.client.wait_until(
            lambda: ended() or self.env.touch_polls() > polls + row.nth, timeout=BOUND),
               what + ": a status ending the operation, or its next polls")
        if ended():
            return
        if row.road == "verify":
            self.env.module("touch A")
            waited(self.client.wait_until(ended, timeout=BOUND), what + ": the touch's status")
            self.env.module("lift")
        else:
            self.timed(what + ", the stop", lambda **kw: self.client.service.StopEnroll(**kw))
            waited(self.client.wait_until(ended, timeout=BOUND), what + ": the stop's status")

    def still_usable(self, what, records, slots):
        """No restart needed: the fingers, the files and the slots are as they were, and
        the next verification matches."""
        self.client.service.Claim(USER, True)
        self.assertEqual(list(self.timed(what, lambda **kw: self.client.service.ListFingers(
            USER, **kw))), [FINGER], what)
        self.assertEqual(self.records(), records, what)
        self.assertEqual(self.slots(), slots, what)
        self.assertEqual(self.verify("A"), MATCH, what)

    def run_row(self, row, line, what, records, slots):
        self.client.service.Claim(USER, True)
        self.client.signals.clear()
        before, call = ROADS[row.road]
        if before is not None:
            before(self)
        self.assertEqual(self.env.module(line), "ok", line)
        polls = self.env.touch_polls()
        self.timed(what, lambda **kw: call(self.client.service, **kw))
        self.interface_answers(what)
        self.end_operation(row, what, polls)
        self.assertEqual(self.env.module("fault pending"), "ok", what + ": not met")
        if row.road == "rename":
            # The module is not asked unless the list is read: the rename is undone where
            # it went through.
            if SECOND in self.client.service.ListFingers(USER):
                self.client.service.RenameFinger(USER, SECOND, FINGER)
        self.still_usable(what, records, slots)

    def run_rows(self):
        self.start()
        self.assertEqual(self.enroll()[-1], ("EnrollStatus", USER, 0, ""))
        records, slots = self.records(), self.slots()
        for row in self.ROWS:
            for late in (False, True):
                line = fault_line(row, late)
                what = "%s, %s" % (row.road, line)
                with self.subTest(what):
                    started = time.monotonic()
                    try:
                        self.run_row(row, line, what, records, slots)
                    except Exception:
                        # A service that a row left deaf would fail every row after it:
                        # the next row starts on a service of its own.
                        self.env.stop_service()
                        self.start()
                        raise
                    if os.environ.get("TRF_ROW_TIMES"):
                        print("%6.1f s  %s" % (time.monotonic() - started, what), file=sys.stderr)


class StartUpFaultTest(ServiceTest):
    """A reply lost or late in the start-up communication test: the service starts all the
    same, and the enrolled finger is listed and matches."""

    def run_rows(self, cos_type, rows):
        self.env.write_config(config_with(self.env, cos_type=cos_type))
        self.start()
        self.assertEqual(self.enroll()[-1], ("EnrollStatus", USER, 0, ""))
        records, slots = self.records(), self.env.module("slots")
        for line in rows:
            with self.subTest(line):
                self.env.stop_service()
                self.env.fault_variables = ["TRF_EMULATOR_COMMANDS=" + line]
                self.start()
                self.assertEqual(self.env.module("fault pending"), "ok", line + ": not met")
                self.client.service.Claim(USER, True)
                self.assertEqual(list(self.client.service.ListFingers(USER)), [FINGER], line)
                self.assertEqual(self.records(), records, line)
                self.assertEqual(self.env.module("slots"), slots, line)
                self.assertEqual(self.verify("A"), MATCH, line)

    def test_chip_module(self):
        # The connection's identity read, then the test's own read; each waits 2 s.
        self.run_rows(0xAC, ["fault lost-reply 1 a1 1", "fault lost-reply 1 a1 2",
                             "fault slow-reply 2150 a1 1", "fault slow-reply 2150 a1 2"])

    def test_host_module(self):
        # The same two reads, each waiting 300 ms.
        self.run_rows(0xAD, ["fault lost-reply 1 a1 1", "fault lost-reply 1 a1 2",
                             "fault slow-reply 450 a1 1", "fault slow-reply 450 a1 2"])


class HeldAnswerDisconnectTest(ServiceTest):
    """A family whose module holds its answer to the state request, polled by the
    library's own worker: the answer that the stop's abort calls for is lost, and the
    device closes while that worker may still wait. The service lives on, and the next
    verification matches."""

    def test_close_after_an_abort_whose_answer_is_lost(self):
        self.env.write_config(config_with(self.env, cos_type=0xD1))
        self.start()
        self.assertEqual(self.env.hold_state_requests(), "ok")
        self.assertEqual(self.enroll()[-1], ("EnrollStatus", USER, 0, ""))
        self.client.signals.clear()
        self.start_operation(lambda: self.client.service.Verify(FINGER))
        # The abort sends nothing of its own: what its write calls for is the held answer.
        self.assertEqual(self.env.module("fault lost-reply 1 f2"), "ok")
        start = time.monotonic()
        self.client.service.StopVerify(timeout=BOUND)
        self.client.service.CloseDevice(timeout=BOUND)
        self.assertLess(time.monotonic() - start, BOUND)
        self.assertEqual(self.env.module("fault pending"), "ok")
        self.assertIsNone(self.env.service.poll())
        self.client.service.Claim(USER, True)
        self.assertEqual(list(self.client.service.ListFingers(USER)), [FINGER])
        self.assertEqual(self.verify("A"), MATCH)


class ChipModuleTest(ReplyFaultTest):
    ROWS = CHIP_ROWS
    COS_TYPE = 0xAC

    def test_one_lost_or_late_reply_at_each_step(self):
        self.run_rows()


class HostModuleTest(ReplyFaultTest):
    ROWS = HOST_ROWS
    COS_TYPE = 0xAD

    def test_one_lost_or_late_reply_at_each_step(self):
        self.run_rows()


if __name__ == "__main__":
    test_service.SOURCE_DIR = os.path.abspath(sys.argv[1])
    test_service.BUILD_DIR = os.path.abspath(sys.argv[2])
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)
