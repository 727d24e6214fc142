"""End-to-end: one reply of the emulated module lost, or late past the time its command
waits, at each step of each road, on both module kinds. In every row the call that meets
the fault answers within BOUND, the interface answers meanwhile, an operation that met
the fault ends with a status, the next verification matches without a restart, and the
record files and the module's slots are as they should be. Then answers late past the
read-away or sent twice ahead of an enrolment, a rename and a delete, which change the
slots and the files exactly as they answer; a delete whose answer did not come, settled by
the module's list; answers slow within their limits, which succeed; replies lost in a row
and a stop amid the retries they cause; the start-up test; a reconnection after answers out
of step; an operation asked for while the module is not claimed; and a family whose module
holds its state answer under a stream of lists from another client.
Run as root: python3 test_reply_faults.py <source dir> <build dir>."""

import collections
import functools
import glob
import os
import re
import subprocess
import sys
import threading
import time
import unittest

import dbus
import dbus.lowlevel

import test_service
from service_env import SERVICE_NAME, OBJECT_PATH, ends_operation, wait_for, waited
from test_service import (ENROL_TOUCHES, FINGER, MATCH, USER, ServiceTest, answered,
                          config_with)

# How long, in milliseconds, each exchange that a row hits waits for its answer: the one
# place every row takes its limits from.
LIMITS = {
    "caller": 300,     # the connection's own limit: an abort, a link check
    "start": 2000,     # the start of an enrolment or a match (0x31, 0x32, 0x33, 0x20)
    "table": 2000,     # the read of the slot table (0x1F)
    "delete": 5000,    # a slot's delete (0x0C)
    "poll": 2000,      # the chip's state poll (0xF1)
    "capture": 4000,   # the host module's capture read (0x21)
    "identity": 2000,  # the chip family's identity read (0xA1), at its connection and after
    "check": 2000,     # each read of the step check that runs after an answer given up on
}
# The chip connection reads its identity with its own limit; the host's with the caller's.
SET_UP_LIMIT = {0xAC: "identity", 0xAD: "caller"}
# The commands that the start-up test sends after the identity read of its connection (the
# first) or its own (the second) until its last attempt's check, after which it gives up:
# three attempts, each after the first waiting in its check for a late answer.
LAST_COMMAND_BEFORE_GIVE_UP = {1: 4, 2: 2}


def seconds(limit):
    return LIMITS[limit] / 1000.0


# Seconds within which a call that meets one lost or late reply answers, and the interface
# answers meanwhile: the longest exchange (a delete, 5 s), the step check after it (2 s),
# an abort and a reconnection, with a margin.
BOUND = 15.0
# A late reply comes this much after its command gave up: a wide margin, since the module
# counts from the command and the host from its read, which a loaded machine may delay.
LATE_BY_MS = 1000
# An answer held until the module has read `commands` more commands: late past its own
# command whatever the machine's speed, it comes while the next command waits (1), or after
# that one gave up on its own answer too (2).
Held = collections.namedtuple("Held", "commands")
# Answers late past the read-away of the next command.
READ_AWAY_LATE = (Held(1), Held(2))
SECOND = "second"

# The chip module's longest exchange on the roads of an enrolment and a verification (a
# state poll, the connection's identity read), in seconds.
CHIP_EXCHANGE = max(seconds("poll"), seconds("identity"))
# A stop answers once the worker is at its next stop check (between two polls, before a
# link check, before each connection attempt) and two aborts are made, the stop's and the
# worker's last. The longest stretch between two checks is an exchange given up on and two
# commands after it: an attempt's last exchange, then the abort and the restart of the
# match (a failed link check and the close take less). Each command after an answer given
# up on first has the module sign a challenge, whose answer, when it is lost too, is waited
# for up to the check's limit: four such checks, three aborts and a start.
STOP_BOUND = (CHIP_EXCHANGE + 4 * seconds("check") + 3 * seconds("caller") +
              seconds("start"))
# Calls are held to their bound times this, for a loaded machine.
LOAD_MARGIN = 2.0

# One row: `road` makes the call (one of ROADS below), `command` is the module
# command whose reply is hit (hex) and `nth` which of its replies from the moment the
# fault is armed; `limit` names how long that command waits for it (LIMITS).
Row = collections.namedtuple("Row", "road command nth limit", defaults=(1, "caller"))

# The abort, on the roads of both module kinds.
ABORT_ROWS = [Row(road, "f2") for road in ("release", "stop_verify", "stop_enroll",
                                           "delete_during_verify", "enroll", "verify")]

CHIP_ROWS = [
    Row("list", "1f", limit="table"),
    # The chip family reads its identity with its own limit.
    Row("claim", "a1", limit="identity"),
    Row("rename", "1f", limit="table"),
    Row("delete", "0c", limit="delete"),
    Row("enroll", "1f", limit="table"),
    Row("enroll", "31", limit="start"),
    Row("enroll", "f1", limit="poll"),
    Row("verify", "33", limit="start"),
    Row("verify", "f1", nth=2, limit="poll"),
] + ABORT_ROWS

HOST_ROWS = [
    Row("list", "a1"),
    Row("claim", "a1"),
    Row("enroll", "20", limit="start"),
    Row("enroll", "21", limit="capture"),
    Row("verify", "20", limit="start"),
    Row("verify", "21", nth=2, limit="capture"),
] + ABORT_ROWS


# A stop while an operation meets `lost` replies lost in a row, then the next operation
# `gap` seconds after the stop (0: at once, as a login screen tries again). A verification
# stopped "between attempts" is stopped while an attempt of its reconnection fails, so that
# the stop leaves the module closed.
StopRow = collections.namedtuple("StopRow", "stopped lost next gap")
NEXT_GAP = 3.0
STOP_ROWS = ([StopRow("verify", lost, "verify", gap)
              for lost in (2, 4, 6) for gap in (0, NEXT_GAP)]
             + [StopRow("verify", lost, "enroll", 0) for lost in (2, 4, 6)]
             + [StopRow("enroll", lost, "enroll", gap)
                for lost in (2, 4, 6) for gap in (0, NEXT_GAP)]
             + [StopRow("verify between attempts", lost, following, 0)
                for lost in (2, 4) for following in ("enroll", "verify")])

# The channel set-up of a connection attempt (0xB1, sent once the module has answered the
# attempt's identity read) answers late, within its limit: armed behind the lost replies,
# it shows that the worker reconnects with the module closed, and keeps it closed a while.
# Lost, it fails the attempt once the set-up has waited its limit for it.
RECONNECTING = "fault slow-reply %d b1 1" % (LIMITS["identity"] // 2)
ATTEMPT_FAILS = "fault lost-reply 1 b1 1"
COMPLETE = ("EnrollStatus", USER, 0, "")


def verify_match(test, what, lost):
    test.touch("A")
    test.assertEqual(test.verify_statuses(), [MATCH], what)


def enrol_second(test, what, lost):
    """Sees the enrolment just started through, starting it again after each one that a
    lost reply still to come ended; then removes the finger it enrolled."""
    for _ in range(lost + 1):
        for _ in range(ENROL_TOUCHES + 1):
            if any(ends_operation(s) for s in test.enroll_statuses()):
                break
            test.touch("B")
        if test.enroll_statuses()[-1] == COMPLETE:
            break
        test.client.signals.clear()
        test.start_operation(lambda: test.client.service.Enroll(USER, SECOND))
    test.assertEqual(test.enroll_statuses()[-1], COMPLETE, what)
    test.client.service.DeleteFinger(USER, SECOND)


# The operations of the stop rows: the call that starts one and how it is seen through
# once started after a stop; the faults armed behind the lost replies, whether the faults'
# state (`fault pending`) calls for the stop now, and the stop. A verification is stopped
# while it reconnects; an enrolment, which does not reconnect, while it waits in vain for
# its first answer.
StopRoad = collections.namedtuple("StopRoad", "start see_through markers stop_now stop")
STOP_ROADS = {
    "verify": StopRoad(lambda service, **kw: service.Verify(FINGER, **kw), verify_match,
                       [RECONNECTING], lambda pending, lost: pending == "ok",
                       lambda service, **kw: service.StopVerify(**kw)),
    "verify between attempts": StopRoad(
        lambda service, **kw: service.Verify(FINGER, **kw), verify_match, [ATTEMPT_FAILS],
        lambda pending, lost: pending == "ok", lambda service, **kw: service.StopVerify(**kw)),
    "enroll": StopRoad(lambda service, **kw: service.Enroll(USER, SECOND, **kw), enrol_second,
                       [], lambda pending, lost: pending != "ok lost-reply %d" % lost,
                       lambda service, **kw: service.StopEnroll(**kw)),
}


def fault_line(row, late):
    """The emulator's command that hits the row's reply."""
    if late:
        return "fault slow-reply %d %s %d" % (LIMITS[row.limit] + LATE_BY_MS, row.command,
                                              row.nth)
    return "fault lost-reply 1 %s %d" % (row.command, row.nth)


def given_up(env):
    """How many slow replies a read of the service gave up on before they came."""
    return int(env.module("fault given-up").split()[1])


def verifying(test):
    test.start_operation(lambda: test.client.service.Verify(FINGER))


def enrolling(test):
    test.start_operation(lambda: test.client.service.Enroll(USER, SECOND))


def second_finger(test):
    test.assertEqual(test.enroll(SECOND, touch="B")[-1], ("EnrollStatus", USER, 0, ""))


def closed(test):
    test.client.service.CloseDevice()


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
    # The connection that a claim makes after a close.
    "connect": (closed, lambda service, **kw: service.Claim(USER, True, **kw)),
}


class ReplyFaultTest(ServiceTest):
    ROWS = []
    COS_TYPE = 0xAC

    def setUp(self):
        super().setUp()
        self.env.write_config(config_with(self.env, cos_type=self.COS_TYPE))

    def slots(self):
        return self.env.module("slots")

    def timed(self, what, call, bound=BOUND):
        """Makes a call that must answer within `bound`; its result."""
        start = time.monotonic()
        try:
            result = call(timeout=bound)
        except dbus.DBusException as error:
            if error.get_dbus_name() == "org.freedesktop.DBus.Error.NoReply":
                raise AssertionError("%s: no answer within %.1f s" % (what, bound))
            result = error.get_dbus_name()
            self.last_message = error.get_dbus_message()
        if os.environ.get("TRF_ROW_TIMES"):
            print("%6.1f s  %s: %s" % (time.monotonic() - start, what, result), file=sys.stderr)
        self.assertLess(time.monotonic() - start, bound, what)
        return result

    def delete_the_rest(self, calls):
        """Deletes all the user's fingers again, up to `calls` times until one succeeds, each
        within the bound and leaving the files as the module's slots are; then none is left."""
        service = self.client.service
        for call in range(calls):
            if self.timed("delete %d" % (call + 2), lambda **kw: service.DeleteAllFingers(
                    USER, **kw), DELETE_BOUND) is None:
                break
            self.assert_files_follow_the_module("delete %d" % (call + 2))
        self.assertEqual((self.records(), self.slots()), ([], "ok"))

    def assert_files_follow_the_module(self, what, user=USER):
        """The slots that the user's record files name are those the module holds besides
        the other users', before a listing could tidy them."""
        directory = self.user_dir(user)
        named = sorted(slot_of(record) for record in self.stored(user).values())
        others = [slot_of(test_service.read_file(path))
                  for path in glob.glob(os.path.join(self.user_dir("*"), "*"))
                  if os.path.dirname(path) != directory]
        held = sorted(int(slot) for slot in slot_map(self.slots()) if int(slot) not in others)
        self.assertEqual(named, held, what)

    def interface_answers(self, what, bound=BOUND):
        """ListFingers from a second client and Introspect answer meanwhile."""
        bus = dbus.bus.BusConnection(self.env.bus_address)
        try:
            proxy = bus.get_object(SERVICE_NAME, OBJECT_PATH)
            self.timed(what + ", Introspect meanwhile", lambda **kw: proxy.Introspect(
                dbus_interface="org.freedesktop.DBus.Introspectable", **kw), bound)
            self.timed(what + ", ListFingers meanwhile", lambda **kw: proxy.ListFingers(
                USER, dbus_interface=SERVICE_NAME, **kw), bound)
        finally:
            bus.close()

    def end_operation(self, row, what, polls):
        """The operation that met the fault ends with a status, or survives it and goes
        on polling the module for a touch (`polls`: the polls for a touch before the
        fault); one that survived is ended as a user would: a verification by the
        enrolled finger's touch, an enrolment by its stop."""
        if row.road in ("stop_verify", "delete_during_verify"):
            # A stopped verification ends without a status of its own: nothing reads a
            # touch any more, nor asks for one while a running verification would have
            # asked more than once.
            polls = self.env.touch_polls()
            self.assertEqual(self.unread_touch("A", seconds=seconds("poll")), [], what)
            self.assertEqual(self.env.touch_polls(), polls, what + ": the module is polled")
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
        gave_up = given_up(self.env)
        self.timed(what, lambda **kw: call(self.client.service, **kw))
        self.interface_answers(what)
        self.end_operation(row, what, polls)
        self.assertEqual(self.env.module("fault pending"), "ok", what + ": not met")
        # A slow reply past its limit was given up on; a lost one never comes.
        self.assertEqual(given_up(self.env) - gave_up, 1 if "slow-reply" in line else 0,
                         what + ": the command did not give up")
        if row.road == "rename":
            # The module is not asked unless the list is read: the rename is undone where
            # it went through.
            if SECOND in self.client.service.ListFingers(USER):
                self.client.service.RenameFinger(USER, SECOND, FINGER)
        self.still_usable(what, records, slots)

    def run_table(self, rows):
        """Runs each row, a name and a call given the name, the record files and the slots,
        as a subtest, after a first enrolment."""
        self.start()
        self.assertEqual(self.enroll()[-1], COMPLETE)
        records, slots = self.records(), self.slots()
        for what, run in rows:
            with self.subTest(what):
                started = time.monotonic()
                try:
                    run(what, records, slots)
                except Exception:
                    # A service that a row left deaf would fail every row after it:
                    # the next row starts on a service of its own.
                    self.env.stop_service()
                    self.start()
                    raise
                if os.environ.get("TRF_ROW_TIMES"):
                    print("%6.1f s  %s" % (time.monotonic() - started, what), file=sys.stderr)

    def run_on_kinds(self, rows, run):
        """Runs `run(row)` for each row as a subtest named by its `name`, on a service of its
        own configured for the row's module kind (`cos_type`)."""
        for row in rows:
            with self.subTest(row.name):
                self.env.write_config(config_with(self.env, cos_type=row.cos_type))
                self.start()
                try:
                    run(row)
                finally:
                    self.env.stop_service()

    def run_rows(self):
        self.run_table(("%s, %s" % (row.road, line), functools.partial(self.run_row, row, line))
                       for row in self.ROWS
                       for line in (fault_line(row, late) for late in (False, True)))


class StopAfterLostRepliesTest(ReplyFaultTest):
    """Replies lost in a row while an operation runs, a stop amid the operation's retries,
    and the next operation at once or a little later: every call answers within the stop's
    bound and the interface answers meanwhile; the stopped operation reads no touch, and
    the next one runs to its end."""

    def run_stop_row(self, row, what, records, slots):
        stopped, following = STOP_ROADS[row.stopped], STOP_ROADS[row.next]
        bound = LOAD_MARGIN * STOP_BOUND
        service = self.client.service
        service.Claim(USER, True)
        self.client.signals.clear()
        self.start_operation(lambda: stopped.start(service))
        for line in ["fault lost-reply %d" % row.lost] + stopped.markers:
            self.assertEqual(self.env.module(line), "ok", line)
        waited(wait_for(lambda: stopped.stop_now(self.env.module("fault pending"), row.lost),
                        timeout=row.lost * bound), what + ": the faults to call for the stop")
        self.timed(what + ", the stop", lambda **kw: stopped.stop(service, **kw), bound)
        if row.stopped == "enroll":
            waited(self.client.wait_until(
                lambda: any(ends_operation(s) for s in self.enroll_statuses()), timeout=bound),
                what + ": the stopped enrolment's status")
        if row.gap:
            polls = self.env.touch_polls()
            self.assertEqual(self.unread_touch("A", seconds=row.gap), [],
                             what + ": the stopped operation reads a touch")
            self.assertEqual(self.env.touch_polls(), polls, what + ": the stopped operation polls")
        faults_met = self.env.module("fault pending") == "ok"
        self.client.signals.clear()
        self.start_operation(
            lambda: self.timed(what + ", the next operation",
                               lambda **kw: following.start(service, **kw), bound))
        # With no fault left to meet, nothing ends the next operation before a touch: it
        # connects the module again where the stop left it closed.
        if faults_met:
            self.assertEqual([s for s in self.client.signals if ends_operation(s)], [],
                             what + ": the next operation ended at once")
        self.interface_answers(what, bound)
        following.see_through(self, what, row.lost)
        self.assertEqual(self.env.module("fault pending"), "ok", what + ": not met")
        self.still_usable(what, records, slots)

    def test_a_stop_amid_the_retries_after_lost_replies(self):
        self.run_table(("%s, %d lost, %s after %.0f s" % row,
                        functools.partial(self.run_stop_row, row)) for row in STOP_ROWS)


def start_up_rows(cos_type):
    """The faults of the start-up test on a module kind: the connection's identity read
    (the first) or the test's own (the second) lost, or late a second past its limit, 3.15 s
    late, or held until the last command that the test sends before it gives up (it gives
    up once its last attempt's check has waited its time for the answer), so that it
    comes while that check waits, whatever the machine's speed."""
    limit = LIMITS[SET_UP_LIMIT[cos_type]]
    return (["fault lost-reply 1 a1 %d" % nth for nth in (1, 2)] +
            ["fault slow-reply %d a1 %d" % (late, nth)
             for late, nths in ((limit + LATE_BY_MS, (1, 2)), (3150, (2,)))
             for nth in nths] +
            ["fault held-reply %d a1 %d" % (commands, nth)
             for nth, commands in LAST_COMMAND_BEFORE_GIVE_UP.items()])


class StartUpFaultTest(ServiceTest):
    """A reply lost or late in the start-up communication test, by any amount up to the
    test's give-up: the service starts all the same, the late answer was given up on, and
    the enrolled finger is listed and matches."""

    def run_rows(self, cos_type):
        self.env.write_config(config_with(self.env, cos_type=cos_type))
        self.start()
        self.assertEqual(self.enroll()[-1], ("EnrollStatus", USER, 0, ""))
        records, slots = self.records(), self.env.module("slots")
        for line in start_up_rows(cos_type):
            with self.subTest(line):
                self.env.stop_service()
                self.env.fault_variables = ["TRF_EMULATOR_COMMANDS=" + line]
                self.start()
                self.assertEqual(self.env.module("fault pending"), "ok", line + ": not met")
                self.assertEqual(given_up(self.env), 0 if "lost-reply" in line else 1, line)
                self.client.service.Claim(USER, True)
                self.assertEqual(list(self.client.service.ListFingers(USER)), [FINGER], line)
                self.assertEqual(self.records(), records, line)
                self.assertEqual(self.env.module("slots"), slots, line)
                self.assertEqual(self.verify("A"), MATCH, line)

    def test_chip_module(self):
        self.run_rows(0xAC)

    def test_host_module(self):
        self.run_rows(0xAD)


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


# A client of its own that lists the fingers every LIST_PERIOD seconds, each list waiting
# the seconds it is given for its answer, one line per answer: the seconds it took and the
# names, or the error.
LIST_PERIOD = 0.2
LIST_STREAM = """
import sys, time, dbus
bus = dbus.bus.BusConnection(sys.argv[1])
service = dbus.Interface(bus.get_object(%r, %r), %r)
while True:
    start = time.monotonic()
    try:
        answer = ",".join(service.ListFingers(%r, timeout=float(sys.argv[2])))
    except dbus.DBusException as error:
        answer = "error " + error.get_dbus_name()
    print("%%.3f %%s" %% (time.monotonic() - start, answer), flush=True)
    time.sleep(%f)
""" % (SERVICE_NAME, OBJECT_PATH, SERVICE_NAME, USER, LIST_PERIOD)


class ListStream:
    """Runs LIST_STREAM while in use; `answers` gathers (seconds, names) as they come."""

    def __init__(self, env, timeout=BOUND):
        self.answers = []
        self.process = subprocess.Popen(
            [sys.executable, "-c", LIST_STREAM, env.bus_address, str(timeout)],
            stdout=subprocess.PIPE, text=True)
        self.reader = threading.Thread(target=self.read)
        self.reader.start()

    def read(self):
        for line in self.process.stdout:
            seconds, _, names = line.strip().partition(" ")
            self.answers.append((float(seconds), names))

    def __enter__(self):
        return self

    def __exit__(self, *details):
        self.process.terminate()
        self.process.wait()
        self.reader.join()
        self.process.stdout.close()


class HeldAnswerListStreamTest(ServiceTest):
    """A family whose module holds its answer to the state request, polled by the
    library's own worker, while another client lists the fingers every 0.2 s: a list
    sends the module nothing that could take the held answer, the enrolment runs as it
    would alone, and every list answers the enrolled names in time."""

    def test_an_enrolment_under_a_stream_of_lists(self):
        self.env.write_config(config_with(self.env, cos_type=0xD1))
        self.start()
        self.assertEqual(self.env.hold_state_requests(), "ok")
        self.assertEqual(self.enroll()[-1], COMPLETE)
        self.client.signals.clear()
        with ListStream(self.env) as stream:
            self.start_operation(lambda: self.client.service.Enroll(USER, SECOND))
            for _ in range(ENROL_TOUCHES + 1):
                if any(ends_operation(s) for s in self.enroll_statuses()):
                    break
                # Each touch comes after a list that the enrolment served.
                listed = len(stream.answers)
                waited(self.client.wait_until(lambda: len(stream.answers) > listed,
                                              timeout=BOUND), "a list answer")
                self.touch("B")
        self.assertEqual(self.enroll_statuses(), test_service.FULL_ENROLMENT)
        for seconds, names in stream.answers:
            self.assertIn(names, (FINGER, FINGER + "," + SECOND))
            self.assertLess(seconds, BOUND)
        self.assertEqual(list(self.client.service.ListFingers(USER)), [FINGER, SECOND])
        self.assertEqual(self.verify("B"), MATCH)


# Roads that change fingers, met by an answer out of step: the abort that each road makes
# first answered late past the read-away of the next command, or an answer sent twice; and
# answers slow within their limits, which must succeed: deletes, and the chip connection's
# identity read. A row: the road, the fault's command, its reply's lateness in milliseconds
# (Held: held; None: sent twice; LOST: never sent), the limit that the command waits for it,
# and whether the road must succeed: an enrolment whose answers out of step the link tells
# apart, a delete whose answer did not come but that the module's list shows done.
# Otherwise a road may fail (a copy of the start's answer reads as the enrolment's first
# state; an answer past the next command's wait fails that command), but changes the slots
# and the files exactly as it answers.
ChangeRow = collections.namedtuple("ChangeRow", "road command late limit succeeds",
                                   defaults=(None, "caller", False))
LOST = "lost"
CHANGE_ROADS = ("enroll", "rename", "delete")
CHANGE_ROWS = (
    [ChangeRow(road, "f2", late, succeeds=road == "enroll" and late == READ_AWAY_LATE[0])
     for road in CHANGE_ROADS for late in READ_AWAY_LATE] +
    [ChangeRow(road, command, succeeds=road == "enroll") for road in CHANGE_ROADS
     for command in ("f2", "1f")] +
    [ChangeRow("enroll", "31")] +
    [ChangeRow("delete", "0c", late, "delete") for late in (1000, 2500)] +
    [ChangeRow("delete", "0c", late, "delete", True)
     for late in (LOST, LIMITS["delete"] + LATE_BY_MS)] +
    [ChangeRow("connect", "a1", 1000, "identity")])


def change_line(row):
    if row.late is None:
        return "fault double-reply 1 %s 1" % row.command
    if row.late == LOST:
        return "fault lost-reply 1 %s 1" % row.command
    if isinstance(row.late, Held):
        return "fault held-reply %d %s 1" % (row.late.commands, row.command)
    return "fault slow-reply %d %s 1" % (row.late, row.command)


def slow_within_limit(row):
    return isinstance(row.late, int) and row.late <= LIMITS[row.limit]


def given_up_on(row):
    """Whether the row's answer comes after its command gave up on it."""
    return isinstance(row.late, Held) or isinstance(row.late, int) and not slow_within_limit(row)


def slot_map(slots):
    """The module's slots ("ok 3:A 7:B") as a map from slot to finger."""
    return dict(entry.split(":") for entry in slots.split()[1:])


class ChangeRoadTest(ReplyFaultTest):
    """Each road that changes fingers after an answer out of step changes the module's slots
    and the record files exactly as it answers, and an enrolment succeeds only on its
    touches; a command whose answer is slow within its limit waits for it and succeeds.
    A row whose answer comes past its limit shows that its command gave up on it."""

    COS_TYPE = 0xAC

    def enroll_road(self, what):
        """An enrolment of a second finger: its success answered after its touches alone."""
        service = self.client.service
        self.start_operation(lambda: service.Enroll(USER, SECOND, timeout=BOUND))
        for _ in range(ENROL_TOUCHES + 1):
            if any(ends_operation(s) for s in self.enroll_statuses()):
                break
            self.touch("B")
        waited(self.client.wait_until(
            lambda: any(ends_operation(s) for s in self.enroll_statuses()), timeout=BOUND),
            what + ": the enrolment's end")
        success = self.enroll_statuses()[-1] == COMPLETE
        if success:
            self.assertEqual(self.enroll_statuses(), test_service.FULL_ENROLMENT, what)
        return success

    def check_change(self, row, what, success, before):
        """The names, the slots and the files after the road, as it answered; then the
        fingers as they were."""
        service = self.client.service
        names = {"enroll": [FINGER, SECOND] if success else [FINGER],
                 "rename": [SECOND] if success else [FINGER],
                 "delete": [FINGER] if success else [FINGER, SECOND]}[row.road]
        service.Claim(USER, True)
        self.assertEqual(list(self.timed(what, lambda **kw: service.ListFingers(USER, **kw))),
                         names, what)
        self.assertEqual(len(self.records()), len(names), what)
        expected = slot_map(before)
        if row.road == "delete" and success:
            expected = {slot: finger for slot, finger in expected.items() if finger != "B"}
        held = slot_map(self.slots())
        if row.road == "enroll" and success:
            self.assertEqual([f for s, f in held.items() if s not in expected], ["B"], what)
            held = {slot: finger for slot, finger in held.items() if slot in expected}
        self.assertEqual(held, expected, what)
        if row.road == "rename" and success:
            service.RenameFinger(USER, SECOND, FINGER)
        elif SECOND in names:
            service.DeleteFinger(USER, SECOND)

    def run_change_row(self, row, what, records, slots):
        service = self.client.service
        service.Claim(USER, True)
        self.client.signals.clear()
        if row.road == "delete":
            second_finger(self)
        elif row.road == "connect":
            closed(self)
        before = self.slots()
        line = change_line(row)
        gave_up = given_up(self.env)
        self.assertEqual(self.env.module(line), "ok", line)
        self.client.signals.clear()
        if row.road == "enroll":
            success = self.enroll_road(what)
        else:
            call = {"rename": lambda **kw: service.RenameFinger(USER, FINGER, SECOND, **kw),
                    "delete": lambda **kw: service.DeleteFinger(USER, SECOND, **kw),
                    "connect": lambda **kw: service.Claim(USER, True, **kw)}[row.road]
            success = answered(lambda: call(timeout=BOUND))
        self.assertEqual(self.env.module("fault pending"), "ok", what + ": not met")
        late = given_up_on(row)
        self.assertEqual(given_up(self.env) - gave_up, 1 if late else 0,
                         what + ": whether the command gave up")
        if slow_within_limit(row):
            self.assertTrue(success, what + ": a slow answer within its limit fails")
        if row.succeeds:
            self.assertTrue(success, what + ": the road fails")
        if row.road != "connect":
            self.check_change(row, what, success, before)
        self.still_usable(what, records, slots)

    def test_answers_out_of_step_and_slow_answers_on_the_roads_that_change_fingers(self):
        self.run_table(("%s, %s" % (row.road, change_line(row)),
                        functools.partial(self.run_change_row, row)) for row in CHANGE_ROWS)


# A delete whose answer comes too late for it (past its own limit and the settling list's
# first read), is held behind two or three later commands, or is lost with the answer of the
# list that settles it lost or late too: the module deleted at once, and the delete answers
# success once the list, read again in step, shows it. The settling list's read is the third
# slot table read of either delete, after the two that list the user's fingers.
SETTLING_LIST = 3
SETTLED_LATE = (
    [["fault slow-reply %d 0c 1" % late] for late in (7500, 8500, 10000)] +
    [["fault held-reply %d 0c 1" % commands] for commands in (2, 3)] +
    [["fault lost-reply 1 0c 1", "fault %s 1f %d" % (fault, SETTLING_LIST)]
     for fault in ("lost-reply 1", "slow-reply 2500")])
# An answer lost, or late past its limit, that the first reads of the list settle.
SETTLED_AT_ONCE = [["fault lost-reply 1 0c 1"],
                   ["fault slow-reply %d 0c 1" % (LIMITS["delete"] + LATE_BY_MS)]]
OTHER = "bob"


def delete_second(test):
    test.client.service.Claim(USER, True)
    second_finger(test)
    return lambda **kw: test.client.service.DeleteFinger(USER, SECOND, **kw)


def delete_other(test, touches="B"):
    for k, touch in enumerate(touches):
        test.assertEqual(test.enroll("%s-%d" % (SECOND, k), touch=touch, user=OTHER)[-1],
                         ("EnrollStatus", OTHER, 0, ""))
    return lambda **kw: test.client.service.DeleteAllFingers(OTHER, **kw)


# Each delete: it enrols the fingers (touches) that it deletes, and gives the call that
# deletes them; the record files that stay of the user whose fingers it deleted.
SettledDelete = collections.namedtuple("SettledDelete", "name prepare owner files_left touches")
DELETE_SECOND = SettledDelete("DeleteFinger", delete_second, USER, ["0"], "B")
DELETE_OTHER = SettledDelete("DeleteAllFingers", delete_other, OTHER, [], "B")
DELETE_THREE = SettledDelete("DeleteAllFingers", functools.partial(delete_other, touches="BCD"),
                             OTHER, [], "BCD")
# A delete of three slots whose first answer is late, held or lost, or whose second is late:
# the list that settles it shows the slots that went, and the others are asked again.
SETTLED_IN_PART = [["fault slow-reply 7500 0c 1"], ["fault held-reply 2 0c 1"],
                   ["fault lost-reply 1 0c 1"], ["fault slow-reply 10000 0c 2"]]
# A settled delete answers within a delete's bound (DELETE_BOUND, below), but waits for
# answers that come up to 10 s after their commands, which a loaded machine stretches: a
# margin, within the bus's default 25 s.
SETTLED_BOUND = 25.0


class DeleteSettlingTest(ReplyFaultTest):
    """A delete whose answer did not come in time, settled by the module's list: it answers
    success, the finger's slot and record file are gone (and the directory of a user whose
    every finger went), and the other fingers are as they were."""

    COS_TYPE = 0xAC
    DELETE = DELETE_SECOND
    FAULTS = SETTLED_LATE

    def run_settled_row(self, lines, what, records, slots):
        call = self.DELETE.prepare(self)
        before = slot_map(self.slots())
        for line in lines:
            self.assertEqual(self.env.module(line), "ok", line)
        self.assertIsNone(self.settled(what, call), what + ": the delete failed")
        self.assertEqual(self.env.module("fault pending"), "ok", what + ": not met")
        self.assertEqual(slot_map(self.slots()), {
            slot: finger for slot, finger in before.items() if finger not in self.DELETE.touches},
                         what)
        self.assertEqual(self.records(self.DELETE.owner), self.DELETE.files_left, what)
        if not self.DELETE.files_left:
            self.assertFalse(os.path.isdir(os.path.join(
                self.env.dirs["records"], "modes/tr560", self.DELETE.owner)), what)
        self.still_usable(what, records, slots)

    def settled(self, what, call):
        """The delete's answer."""
        return self.timed(what, call, SETTLED_BOUND)

    def test_a_delete_whose_answer_did_not_come_in_time_is_settled_by_the_list(self):
        self.run_table((", ".join(lines), functools.partial(self.run_settled_row, lines))
                       for lines in self.FAULTS)


class DeleteAllSettlingTest(DeleteSettlingTest):
    DELETE = DELETE_OTHER
    FAULTS = SETTLED_AT_ONCE + SETTLED_LATE


class DeleteAllOfThreeSettlingTest(DeleteSettlingTest):
    """The slots that stay are asked again while the settling's bound from the first give-up
    has not passed. A settling that ends about then (the second answer 10 s late) may start
    no round: the call then fails with the fingers that stayed whole, and the next takes
    them."""

    DELETE = DELETE_THREE
    FAULTS = SETTLED_IN_PART

    def settled(self, what, call):
        answer = super().settled(what, call)
        if answer is not None:
            self.assertEqual(answer, "org.freedesktop.DBus.Error.Failed", what)
            self.assert_files_follow_the_module(what, self.DELETE.owner)
            answer = super().settled(what + ", the next call", call)
        return answer


class HeldAnswerDeleteSettlingTest(DeleteSettlingTest):
    """The family whose module holds its state answer, whose line has no check: a reply owed
    is waited for in turn."""

    COS_TYPE = 0xD1
    FAULTS = [["fault slow-reply 7500 0c 1"]]

    def start(self):
        client = super().start()
        self.assertEqual(self.env.hold_state_requests(), "ok")
        return client

    def test_a_delete_all_whose_answer_did_not_come_in_time_is_settled_by_the_list(self):
        self.DELETE = DELETE_OTHER
        self.test_a_delete_whose_answer_did_not_come_in_time_is_settled_by_the_list()


def slot_of(record):
    return int.from_bytes(record[test_service.SLOT_OFFSET:test_service.SLOT_OFFSET + 4], "big")


# A delete answers within this many seconds of its call, whatever the number of fingers,
# however late each slot delete answers within its limit and however many of those answers
# are lost: no slot delete starts once the call's time for them has passed, nor a round once
# the settling's bound (5 s) from the first round's give-up has. It stays within the bus's
# default 25 s.
DELETE_BOUND = 20.0


class DeleteRoundsTest(ReplyFaultTest):
    """A delete of every finger whose every slot delete answer is lost: each round takes the
    slots that the module's list shows gone, and the call ends as a failure once its time is
    up, with the files of the fingers that went removed and the others whole. The next call
    asks for the rest, until every finger is gone."""

    def test_a_delete_of_many_fingers_whose_answers_are_all_lost_answers_in_time(self):
        self.start()
        service = self.client.service
        for fingers in (5, 6):
            with self.subTest(fingers=fingers):
                touches = "ABCDEF"[:fingers]
                for k, touch in enumerate(touches):
                    self.assertEqual(self.enroll("%s-%d" % (SECOND, k), touch=touch)[-1],
                                     COMPLETE)
                self.assertEqual(self.env.module("fault lost-reply %d 0c" % fingers), "ok")
                for call in range(fingers):
                    what = "%d fingers, call %d" % (fingers, call + 1)
                    done = self.timed(what, lambda **kw: service.DeleteAllFingers(USER, **kw),
                                      DELETE_BOUND)
                    self.assert_files_follow_the_module(what)
                    if done is None:
                        break
                    self.assertEqual(done, "org.freedesktop.DBus.Error.Failed", what)
                self.assertIsNone(done, "%d fingers: never done" % fingers)
                self.assertEqual((self.records(), self.slots()), ([], "ok"))
                self.assertEqual(self.env.module("fault pending"), "ok")


# Each slot delete answers this many milliseconds late, within its limit.
SLOW_DELETE = 4500


class SlowDeleteTest(ReplyFaultTest):
    """A delete of every finger whose every slot delete answers late within its limit: each
    call answers within DELETE_BOUND, a failure while a finger stays and success once every
    finger went, the record files follow the module's slots after each call, and the calls
    finish the work. Another client's lists, which wait behind the calls, each answer within
    the same bound. A module that answers at once deletes ten fingers in one call."""

    def enrol(self, fingers):
        for k, touch in enumerate("ABCDEFGHIJ"[:fingers]):
            self.assertEqual(self.enroll("%s-%d" % (SECOND, k), touch=touch)[-1], COMPLETE)

    def delete_all(self, what):
        return self.timed(what, lambda **kw: self.client.service.DeleteAllFingers(USER, **kw),
                          DELETE_BOUND)

    def test_a_delete_of_many_fingers_whose_every_answer_is_slow_answers_in_time(self):
        self.start()
        for fingers in (6, 8):
            with self.subTest(fingers=fingers):
                self.enrol(fingers)
                line = "fault slow-reply %d 0c 1 %d" % (SLOW_DELETE, fingers)
                self.assertEqual(self.env.module(line), "ok", line)
                with ListStream(self.env, DELETE_BOUND) as stream:
                    for call in range(fingers):
                        what = "%d fingers, call %d" % (fingers, call + 1)
                        done = self.delete_all(what)
                        self.assert_files_follow_the_module(what)
                        self.assertEqual(done is None, self.records() == [], what)
                        self.assertEqual(done is None, self.slots() == "ok", what)
                        if done is None:
                            break
                        self.assertEqual(done, "org.freedesktop.DBus.Error.Failed", what)
                self.assertIsNone(done, "%d fingers: never done" % fingers)
                self.assertEqual(self.env.module("fault pending"), "ok")
                self.assertTrue(stream.answers, "no list answered")
                for seconds, names in stream.answers:
                    self.assertFalse(names.startswith("error"), names)
                    self.assertLess(seconds, DELETE_BOUND, names)

    def test_a_module_that_answers_at_once_deletes_ten_fingers_in_one_call(self):
        self.start()
        self.enrol(10)
        self.assertIsNone(self.delete_all("ten fingers"))
        self.assertEqual((self.records(), self.slots()), ([], "ok"))


# A module that turns silent, or that answers every command this many milliseconds late,
# past the limit of each.
SILENT = ["fault lost-reply 100000"]
LATE_PAST_LIMITS = ["fault slow-reply 4900 %02x 1 100000" % command for command in range(256)]


class DeleteBesideAVerificationTest(ReplyFaultTest):
    """A delete while a verification runs whose module then fails: the stop of the
    verification, the connection and the listing all take their time from the delete's own
    bound, so each delete answers its failure within DELETE_BOUND, and the fingers stay."""

    COS_TYPE = 0xAD
    FAULTS = SILENT

    def test_a_delete_beside_a_failing_verification_answers_in_time(self):
        self.start()
        self.assertEqual(self.enroll()[-1], COMPLETE)
        records = self.stored()
        for name, call in (
                ("DeleteFinger", lambda **kw: self.client.service.DeleteFinger(USER, FINGER, **kw)),
                ("DeleteAllFingers", lambda **kw: self.client.service.DeleteAllFingers(USER, **kw))):
            with self.subTest(name):
                try:
                    self.delete_beside_a_verification(name, call, records)
                finally:
                    # The module answers again in a service of its own.
                    self.env.stop_service()
                    self.start()

    def delete_beside_a_verification(self, name, call, records):
        self.client.service.Claim(USER, True)
        slots = self.slots()
        self.start_operation(lambda: self.client.service.Verify(FINGER))
        for line in self.FAULTS:
            self.assertEqual(self.env.module(line), "ok", line)
        # The stop waits for the verification's exchange that met the fault.
        armed = self.env.module("fault pending")
        waited(wait_for(lambda: self.env.module("fault pending") != armed),
               name + ": the verification to meet the fault")
        self.assertEqual(self.timed(name, call, DELETE_BOUND), "org.freedesktop.DBus.Error.Failed",
                         name)
        self.assertEqual((self.stored(), self.slots()), (records, slots), name)


class LateDeleteBesideAVerificationTest(DeleteBesideAVerificationTest):
    COS_TYPE = 0xAC
    FAULTS = LATE_PAST_LIMITS


# Another caller's call, made while a delete runs, answers within this many seconds of its
# own start where the module's late answer comes within 12 s: within the bus's default 25 s.
BEHIND_A_DELETE_BOUND = 25.0


def entered(env, method):
    """How many times the service has begun `method` so far."""
    return env.service_output().count("enter function " + method)


def behind(env, method, begun, call, answers):
    """Once the service has begun `method` more than `begun` times (counted before the call
    is made, since this thread may start after the service began it), another client's
    `call` (given a bus connection), which waits behind it: appends the seconds it took and
    its answer, or its error."""
    waited(wait_for(lambda: entered(env, method) > begun,
                    timeout=BEHIND_A_DELETE_BOUND), method + " to begin")
    bus = dbus.bus.BusConnection(env.bus_address)
    start = time.monotonic()
    try:
        answer = call(bus.get_object(SERVICE_NAME, OBJECT_PATH))
    except dbus.DBusException as error:
        answer = error.get_dbus_name()
    finally:
        bus.close()
    answers.append((time.monotonic() - start, answer))


def state_property(proxy):
    return proxy.Get(SERVICE_NAME, "State", dbus_interface="org.freedesktop.DBus.Properties",
                     timeout=BEHIND_A_DELETE_BOUND)


def list_fingers(proxy):
    return proxy.ListFingers(USER, dbus_interface=SERVICE_NAME, timeout=BEHIND_A_DELETE_BOUND)


# The slot deletes of six fingers: the first two answer 3.5 s late, so that the third starts
# at about 7 s, in time to be settled by the list; the third 10.5 s late, past its limit of
# 5 s: it gives up at about 12 s, and its answer comes 5.5 s later. The next two reads of the
# list answer 1.9 s late. The pairs of reads that settle the third delete fail their checks
# until the third pair, begun some 4 s after the give-up, which reads the late answer and puts
# the line back in step; its two reads of the list would end some 21.5 s after the call, past
# DELETE_BOUND, but the call's deadline cuts the first of them short. Each fault is armed
# once the module has read as many slot deletes as its first number says.
SETTLED_DELETES = [(0, "fault slow-reply 3500 0c 1 2"), (2, "fault slow-reply 10500 0c 1"),
                   (3, "fault slow-reply 1900 1f 1 2")]


class SlowSettlingDeleteTest(ReplyFaultTest):
    """Six fingers whose third slot delete answers late past its limit, and whose settling
    reads of the list would end past DELETE_BOUND: the delete answers within DELETE_BOUND that
    two of the six went and that the outcome of the third could not be learnt in time
    (DEV_TIMEOUT). Another client's list made while the delete runs answers within
    BEHIND_A_DELETE_BOUND and takes the file of the third, whose slot is gone: the files
    then follow the module's slots, and the deletes after it finish the work."""

    def arm_as_the_deletes_come(self, stop):
        first = int(self.env.module("commands 0c").split()[1])
        for deletes, line in SETTLED_DELETES:
            while int(self.env.module("commands 0c").split()[1]) < first + deletes:
                if stop.wait(0.01):
                    return
            self.env.module(line)

    def test_a_delete_whose_settling_reads_are_slow_answers_in_time(self):
        self.start()
        service = self.client.service
        for k, touch in enumerate("ABCDEF"):
            self.assertEqual(self.enroll("%s-%d" % (SECOND, k), touch=touch)[-1], COMPLETE)
        stop, lists = threading.Event(), []
        helpers = [threading.Thread(target=self.arm_as_the_deletes_come, args=(stop,)),
                   threading.Thread(target=behind, args=(
                       self.env, "DeleteAllFingers", entered(self.env, "DeleteAllFingers"),
                       list_fingers, lists))]
        for helper in helpers:
            helper.start()
        try:
            answer = self.timed("the delete", lambda **kw: service.DeleteAllFingers(USER, **kw),
                                DELETE_BOUND)
        finally:
            stop.set()
            for helper in helpers:
                helper.join()
        self.assertEqual(answer, "org.freedesktop.DBus.Error.Failed")
        self.assertEqual(self.last_message,
                         "Not all the fingers could be deleted yet, 2 of 6 were; deleting again "
                         "goes on with the rest: DEV_TIMEOUT")
        seconds, names = lists[0]
        self.assertNotIsInstance(names, str, "the list behind the delete")
        self.assertLess(seconds, BEHIND_A_DELETE_BOUND, "the list behind the delete")
        self.assertEqual(len(names), 3, "the list behind the delete")
        self.assertEqual(len(self.records()), 3)
        self.assert_files_follow_the_module("after the list")
        self.delete_the_rest(6)


# A module that goes silent, then answers every command this many milliseconds late: just
# inside the limit of most of its exchanges (2 s) and past the caller's own (300 ms).
JUST_INSIDE = 1990
EVERY_COMMAND = range(256)


def silence_then_late(env):
    """Has the module answer nothing until `answer_again`, then every command JUST_INSIDE
    late. A lost answer passes before a late one, so the late ones wait behind the silence."""
    for command in EVERY_COMMAND:
        env.module("fault slow-reply %d %02x 1 100000" % (JUST_INSIDE, command))
        env.module("fault lost-reply 100000 %02x" % command)


def answer_again(env):
    for command in EVERY_COMMAND:
        env.module("fault lost-reply 0 %02x" % command)


def answer_at_once(env):
    for command in EVERY_COMMAND:
        env.module("fault lost-reply 0 %02x" % command)
        env.module("fault slow-reply 0 %02x" % command)


# One row: its name, the module kind, the call, what runs beside it (None: the connection is
# closed before it), and how many seconds after the call the module answers again.
SilenceRow = collections.namedtuple("SilenceRow", "name cos_type method beside after")


class DeleteAfterASilenceTest(ReplyFaultTest):
    """A delete whose module is silent when it is called, then answers every exchange just
    inside its limit, beside a verification or with the connection closed, on the chip kind
    and on the kind whose module holds its state answer: the delete answers within
    DELETE_BOUND, and its answer tells what became of the fingers. Once the module answers
    at once, the deletes finish the work."""

    ROWS = [SilenceRow("chip, beside a verification", 0xAC, "DeleteAllFingers", "verification",
                       8.0),
            SilenceRow("held answers, beside a verification", 0xD1, "DeleteAllFingers",
                       "verification", 8.0),
            SilenceRow("held answers, connection closed", 0xD1, "DeleteFinger", None, 5.0)]

    def test_a_delete_after_a_silence_answers_in_time_and_truly(self):
        self.run_on_kinds(self.ROWS, self.delete_after_a_silence)

    def delete_after_a_silence(self, row):
        service = self.client.service
        if row.cos_type == 0xD1:
            self.assertEqual(self.env.hold_state_requests(), "ok")
        self.assertEqual(self.enroll()[-1], COMPLETE)
        self.assertEqual(self.enroll(SECOND, touch="B")[-1], COMPLETE)
        service.Claim(USER, True)
        before = self.stored()
        if row.beside:
            self.start_operation(lambda: service.Verify(FINGER))
        else:
            service.CloseDevice()
        armed = self.env.module("fault pending")
        silence_then_late(self.env)
        # A module that holds its state answer sends nothing to lose while it matches.
        if row.beside and row.cos_type != 0xD1:
            waited(wait_for(lambda: self.env.module("fault pending") != armed),
                   "the verification to meet the silence")
        call = {"DeleteAllFingers": lambda **kw: service.DeleteAllFingers(USER, **kw),
                "DeleteFinger": lambda **kw: service.DeleteFinger(USER, FINGER, **kw)}
        waker = threading.Timer(row.after, answer_again, args=(self.env,))
        waker.start()
        try:
            answer = self.timed(row.method, call[row.method], DELETE_BOUND)
        finally:
            waker.join()
        self.assert_truthful(answer, before)
        answer_at_once(self.env)
        self.delete_the_rest(3)

    def assert_truthful(self, answer, before):
        """A success took every finger it was asked for; a failure to list took none; a
        delete in part took as many as it says. The files follow the module's slots."""
        self.assert_files_follow_the_module("after the delete")
        after = self.stored()
        gone = len(before) - len(after)
        if answer is None:
            self.assertTrue(gone > 0 and all(before[name] == data for name, data in
                                             after.items()), (before, after))
            return
        self.assertEqual(answer, "org.freedesktop.DBus.Error.Failed")
        message = self.last_message
        partly = re.match(r"^Not all the fingers could be deleted yet, (\d+) of (\d+) were",
                          message)
        self.assertEqual(gone, int(partly.group(1)) if partly else 0, message)


RenameRow = collections.namedtuple("RenameRow", "name cos_type operation faults")


class RenameBesideAFailingOperationTest(ReplyFaultTest):
    """A rename while a verification or an enrolment runs whose module answers every command
    late past its limit, or nothing: the stop of the operation and the rename's own connection
    end by the rename's deadline, so the rename answers within DELETE_BOUND, and the names are
    as it answers. A property read by another client while the rename runs answers within
    BEHIND_A_DELETE_BOUND."""

    ROWS = [RenameRow("host, a verification, late", 0xAD, "verification", LATE_PAST_LIMITS),
            RenameRow("chip, an enrolment, silent", 0xAC, "enrolment", SILENT)]

    def test_a_rename_beside_a_failing_operation_answers_in_time_and_truly(self):
        self.run_on_kinds(self.ROWS, self.rename_beside)

    def rename_beside(self, row):
        service = self.client.service
        self.assertEqual(self.enroll()[-1], COMPLETE)
        service.Claim(USER, True)
        before = self.stored()
        if row.operation == "verification":
            self.start_operation(lambda: service.Verify(FINGER))
        else:
            self.start_operation(lambda: service.Enroll(USER, "third"))
        armed = self.env.module("fault pending")
        for line in row.faults:
            self.assertEqual(self.env.module(line), "ok", line)
        waited(wait_for(lambda: self.env.module("fault pending") != armed),
               "the %s to meet the fault" % row.operation)
        answers = []
        reader = threading.Thread(target=behind, args=(
            self.env, "RenameFinger", entered(self.env, "RenameFinger"), state_property,
            answers))
        reader.start()
        try:
            answer = self.timed("the rename", lambda **kw: service.RenameFinger(
                USER, FINGER, SECOND, **kw), DELETE_BOUND)
        finally:
            reader.join()
        after = self.stored()
        if answer is None:
            # The finger's file carries the new name.
            self.assertEqual(sorted(after), sorted(before))
            self.assertNotEqual(after, before)
        else:
            self.assertEqual(answer, "org.freedesktop.DBus.Error.Failed")
            self.assertEqual(after, before, self.last_message)
        seconds, state = answers[0]
        self.assertNotIsInstance(state, str, "the property read behind the rename")
        self.assertLess(seconds, BEHIND_A_DELETE_BOUND, "the property read behind the rename")


# The identity answers a claim's connection reads, all lost: its link check and each of its
# five attempts.
CLAIM_ATTEMPTS = 6
# A claim whose every attempt waits its identity read out, and the step check after it.
CLAIM_BOUND = LOAD_MARGIN * CLAIM_ATTEMPTS * (seconds("identity") + seconds("check"))
NOT_CLAIMED = [("EnrollStatus", USER, 1, '{"subcode": 3}'),
               ("VerifyStatus", USER, 2, '{"subcode": 1}')]


class ConnectionTest(ReplyFaultTest):
    """A connection made again after answers out of step takes the module's identity from its
    own answer, so the verification matches after it; an enrolment and a verification asked
    for while the module is not claimed (released, or a claim that failed) each end with a
    status at once, and the next claim connects afresh."""

    COS_TYPE = 0xAC

    def run_reconnection_row(self, lines, what, records, slots):
        service = self.client.service
        service.Claim(USER, True)
        gave_up = given_up(self.env)
        for line in lines:
            self.assertEqual(self.env.module(line), "ok", line)
        self.assertEqual(list(self.timed(what, lambda **kw: service.ListFingers(USER, **kw))),
                         [FINGER], what)
        self.assertEqual(self.env.module("fault pending"), "ok", what + ": not met")
        self.assertEqual(given_up(self.env) - gave_up, len(lines), what + ": given up on")
        self.still_usable(what, records, slots)

    # The list's slot table answered after its read gave up, while the next command or the
    # one after it waits, and the answer to the step check that the close of the connection
    # makes then held until the next connection asks for the module's identity, or until it
    # has sent more: that connection reads a signature where it waits for its identity.
    def test_a_reconnection_takes_the_identity_from_its_own_answer(self):
        rows = [["fault held-reply %d 1f 1" % table, "fault held-reply %d b4 1" % check]
                for table, check in ((1, 1), (2, 1), (1, 3))]
        self.run_table([(", ".join(lines), functools.partial(self.run_reconnection_row, lines))
                        for lines in rows])

    def run_unclaimed_row(self, failed_claim, what, records, slots):
        service = self.client.service
        service.Claim(USER, True)
        service.Claim(USER, False)
        if failed_claim:
            line = "fault lost-reply %d a1" % CLAIM_ATTEMPTS
            self.assertEqual(self.env.module(line), "ok", line)
            self.assertEqual(
                self.timed(what + ", the claim", lambda **kw: service.Claim(USER, True, **kw),
                           CLAIM_BOUND), "org.freedesktop.DBus.Error.Failed", what)
            self.assertEqual(self.env.module("fault pending"), "ok", what + ": not met")
        self.client.signals.clear()
        for method, args in (("Enroll", (USER, SECOND)), ("Verify", (FINGER,))):
            self.reply_then_status(what + ", " + method, method, args)
        self.assertEqual(self.client.signals, NOT_CLAIMED, what)
        self.assertEqual((self.records(), self.slots()), (records, slots), what)
        self.still_usable(what, records, slots)

    def reply_then_status(self, what, method, args):
        """Calls a method that starts an operation and waits for its reply and the status
        that ends the operation: the reply comes first, as a client that listens for the
        status once its call has returned needs. The serials of the service's messages tell
        the order in which it sent them."""
        connection = self.client.connection
        statuses = []
        receiver = connection.add_signal_receiver(
            lambda *status, message: statuses.append(message.get_serial()),
            signal_name=method + "Status", dbus_interface=SERVICE_NAME, path=OBJECT_PATH,
            message_keyword="message")
        try:
            call = dbus.lowlevel.MethodCallMessage(SERVICE_NAME, OBJECT_PATH, SERVICE_NAME,
                                                   method)
            call.append(*args, signature="s" * len(args))
            replies = []
            connection.send_message_with_reply(call, replies.append, BOUND)
            waited(self.client.wait_until(lambda: replies and statuses, timeout=BOUND),
                   what + ": the reply and the status")
            self.assertIsInstance(replies[0], dbus.lowlevel.MethodReturnMessage, what)
            self.assertLess(replies[0].get_serial(), statuses[0],
                            what + ": the status came before the reply")
        finally:
            receiver.remove()

    def test_an_operation_while_not_claimed_ends_with_a_status(self):
        self.run_table([("released", functools.partial(self.run_unclaimed_row, False)),
                        ("the claim failed", functools.partial(self.run_unclaimed_row, True))])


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
