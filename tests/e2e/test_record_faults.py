"""End-to-end tests of the service with odd things among the files it reads: entries of a
user's record directory that are not records, stores and record files that cannot be read,
on both kinds of module, a damaged decision-data file of the host's algorithm, and what a
killed write leaves in each store.
Run as root: python3 test_record_faults.py <source dir> <build dir>."""

import collections
import contextlib
import errno
import glob
import os
import subprocess
import sys
import unittest

import dbus

import service_env
import test_service
from test_host_matching_faults import HostMatchingFaultTest, fill, mount_small
from test_service import FINGER, MATCH, NAME_OFFSET, NAME_SIZE, USER, ServiceTest

SECOND = "left-thumb"
THIRD = "left-index"
OTHER = "bob"
NOBODY = "carol"  # a user who never enrolled
# The stores as the service sees them in its namespace.
RECORD_BASE = os.path.join(service_env.RECORD_DIR, "modes/tr560")
TEMPLATE_STORE = os.path.join(service_env.TEMPLATE_DIR, "com.vantorisk.tr560")


def write(data):
    def make(path):
        with open(path, "wb") as f:
            f.write(data)
    return make


def loop_of_links(path):
    """A link that ends in a loop whatever its own name, which a renumbering changes."""
    loop = os.path.join(os.path.dirname(path), ".loop")
    os.symlink(".loop", loop)
    os.symlink(".loop", path)


# A link that leads nowhere is no such entry: a record behind it, on a store not mounted
# yet, is one that cannot be read for now.
ODD_ENTRIES = [
    ("loop of links", loop_of_links),
    ("directory", os.mkdir),
    ("symlink to /dev/zero", lambda path: os.symlink("/dev/zero", path)),
    ("fifo", os.mkfifo),
    ("file longer than a record", write(b"x" * 31274)),
    ("file that does not parse", write(b"not a record")),
]


def with_name(record, name):
    """The record with its finger's name replaced."""
    return (record[:NAME_OFFSET] + name.encode().ljust(NAME_SIZE, b"\0") +
            record[NAME_OFFSET + NAME_SIZE:])


def remove(path):
    if os.path.isdir(path) and not os.path.islink(path):
        os.rmdir(path)
    else:
        os.remove(path)


def failing_disk(env, variables):
    """The failing disk preloaded into the next start, aimed by the variables."""
    def apply():
        env.fault_preloads = ["libdisk_fault_preload.so"]
        env.fault_variables = variables

    def lift():
        env.fault_preloads = []
        env.fault_variables = []
    return apply, lift


def failing_listing(env, directory, entry):
    """A listing of the directory that fails with EIO at the entry, for the next start."""
    return failing_disk(env, ["TRF_READDIR_FAIL_DIR=" + directory, "TRF_READDIR_FAIL_AT=" + entry])


def failing_file(env, call, error, path):
    """The file at `path` (as the service sees it) is there, but each `call` of it ("open",
    "read", or "readend": the read at its end, after its bytes) fails with `error`, for the
    next start."""
    return failing_disk(env, ["TRF_FILE_FAULTS=%s:%d:%s" % (call, error, path)])


UNREAD_FILE = [
    ("open fails with EIO", "open", errno.EIO),
    ("open is denied", "open", errno.EACCES),
    ("no descriptor is left to open it", "open", errno.EMFILE),
    ("read fails with EIO", "read", errno.EIO),
    ("the read at its end fails with EIO", "readend", errno.EIO),
]


def moved_aside(path, aside, target):
    """The store moved into `aside`, outside every store, and a link in its place;
    `target` gives the link's target from the store's new place."""
    kept = os.path.join(aside, "store")

    def apply():
        os.makedirs(aside, exist_ok=True)
        os.rename(path, kept)
        os.symlink(target(kept), path)

    def lift():
        os.remove(path)
        os.rename(kept, path)
    return apply, lift


def not_mounted(path, aside):
    """A link that leads nowhere in the store's place, as a store not mounted yet."""
    return moved_aside(path, aside, lambda kept: kept + ".unmounted")


def behind_a_link(path, aside):
    return moved_aside(path, aside, lambda kept: kept)


class RecordStore:
    """The users' record directories, and starts of the service with a fault in them."""

    def aside(self):
        return os.path.join(self.env.root, "aside")

    @contextlib.contextmanager
    def started_with(self, apply, lift):
        """The service started anew with a fault, which is lifted once it has stopped."""
        self.env.stop_service()
        apply()
        try:
            self.start()
            yield
        finally:
            self.env.stop_service()
            lift()


class RecordEntries(RecordStore):
    """The same tests on each kind of module: the module's records, and a verification."""

    def assert_refused_as_failure(self, call, text, status="[A-Z_]+"):
        with self.assertRaises(dbus.DBusException) as refused:
            call()
        self.assertEqual(refused.exception.get_dbus_name(), "org.freedesktop.DBus.Error.Failed")
        self.assertRegex(refused.exception.get_dbus_message(), "^%s: %s$" % (text, status))

    def assert_changes_refused(self, user, status="[A-Z_]+"):
        """A rename and the deletes of a user whose fingers cannot be listed."""
        service = self.client.service
        for call in (lambda: service.RenameFinger(user, FINGER, "renamed"),
                     lambda: service.DeleteFinger(user, FINGER),
                     lambda: service.DeleteAllFingers(user)):
            self.assert_refused_as_failure(call, "The fingers could not be listed", status)

    def assert_undecided(self):
        """The calls that would decide from a name's absence, while the file that carries
        FINGER cannot be read: the name may be in it, and any new name may be taken."""
        service = self.client.service
        for name, call in (
                ("delete the unread name", lambda: service.DeleteFinger(USER, FINGER)),
                ("delete a name no file read carries",
                 lambda: service.DeleteFinger(USER, "no-such-finger")),
                ("rename the unread name", lambda: service.RenameFinger(USER, FINGER, "renamed")),
                ("rename a name read", lambda: service.RenameFinger(USER, SECOND, "renamed")),
                ("enrol the unread name", lambda: service.Enroll(USER, FINGER)),
                ("enrol a new name", lambda: service.Enroll(USER, "new-finger"))):
            with self.subTest(name):
                self.assert_refused_as_failure(call, "The fingers could not be listed")

    def assert_nothing_to_act_on(self):
        """Changes with nothing to act on answer the empty reply: a user without a record
        directory, and a name that no finger carries, unless the new name is taken."""
        service = self.client.service
        for name, call in (
                ("delete a finger of a user without records",
                 lambda: service.DeleteFinger(NOBODY, FINGER)),
                ("delete every finger of a user without records",
                 lambda: service.DeleteAllFingers(NOBODY)),
                ("rename a finger of a user without records",
                 lambda: service.RenameFinger(NOBODY, FINGER, "renamed")),
                ("delete a name no finger carries",
                 lambda: service.DeleteFinger(USER, "no-such-finger")),
                ("rename a name no finger carries",
                 lambda: service.RenameFinger(USER, "no-such-finger", "renamed"))):
            try:
                call()
            except dbus.DBusException as refused:
                self.fail("%s: %s" % (name, refused))
        with self.assertRaises(dbus.DBusException) as taken:
            service.RenameFinger(USER, "no-such-finger", FINGER)
        self.assertEqual(taken.exception.get_dbus_message(), "Finger Name Redundant")

    def store_faults(self):
        """Stores that cannot be listed for one start: (name, apply, lift, the users whose
        fingers cannot be listed then)."""
        return [
            ("record base fails at a user", *failing_listing(self.env, RECORD_BASE, OTHER), []),
            ("user directory fails at a record",
             *failing_listing(self.env, os.path.join(RECORD_BASE, USER), "0"), [USER]),
            ("record base not mounted",
             *not_mounted(os.path.join(self.env.dirs["records"], "modes/tr560"), self.aside()),
             [USER, OTHER]),
            ("user directory behind a link", *behind_a_link(self.user_dir(OTHER), self.aside()),
             []),
            ("user directory not mounted", *not_mounted(self.user_dir(OTHER), self.aside()),
             [OTHER]),
        ]

    def test_a_store_that_cannot_be_listed_for_one_start_costs_no_finger(self):
        self.start()
        self.enroll(FINGER, touch="A")
        self.enroll(FINGER, touch="B", user=OTHER)

        def everything():
            return self.stored(), self.stored(OTHER), self.module_store()
        before = everything()
        for name, apply, lift, unlisted in self.store_faults():
            with self.subTest(name):
                # The start's synchronisation, and the per-user calls, see the fault.
                with self.started_with(apply, lift):
                    for user in (USER, OTHER):
                        if user in unlisted:
                            self.assert_refused_as_failure(
                                lambda: self.client.service.ListFingers(user),
                                "The fingers could not be listed")
                        else:
                            self.client.service.ListFingers(user)
                    for user in unlisted:
                        self.assert_changes_refused(user)
                # All as it was: a start without the fault has nothing to take either.
                self.assertEqual(everything(), before)
        self.start()
        self.assertEqual([list(self.client.service.ListFingers(user)) for user in (USER, OTHER)],
                         [[FINGER], [FINGER]])
        self.assertEqual(everything(), before)

    def unread_stores(self):
        """The only user's records that cannot be read, for one start each: (name, apply, lift,
        the fingers then listed, or None for a directory that cannot be listed)."""
        unread = os.path.join(RECORD_BASE, USER, "0")
        return [(name, *failing_file(self.env, call, error, unread), [SECOND, THIRD])
                for name, call, error in UNREAD_FILE] + [
            ("record behind a link that leads nowhere",
             *not_mounted(os.path.join(self.user_dir(), "0"), self.aside()), [SECOND, THIRD]),
            ("directory not mounted", *not_mounted(self.user_dir(), self.aside()), None),
            ("directory fails at a record",
             *failing_listing(self.env, os.path.join(RECORD_BASE, USER), "0"), None),
        ]

    # A file that is there but cannot be read is no finger that is not there: nothing that
    # would decide from a name's absence goes on, and the start's synchronisation deletes no
    # module record, even with no other user to read.
    def test_a_record_file_that_cannot_be_read_is_no_finger_that_is_not_there(self):
        self.start()
        self.enroll(FINGER, touch="A")
        alone = (self.stored(), self.module_store())
        self.enroll(SECOND, touch="B")
        self.enroll(THIRD, touch="C")

        def everything():
            return self.stored(), self.module_store()
        before = everything()
        for name, apply, lift, listed in self.unread_stores():
            with self.subTest(name):
                with self.started_with(apply, lift):
                    if listed is None:
                        self.assert_refused_as_failure(
                            lambda: self.client.service.ListFingers(USER),
                            "The fingers could not be listed")
                        self.assert_changes_refused(USER)
                    else:
                        self.assertEqual(list(self.client.service.ListFingers(USER)), listed)
                        self.assert_undecided()
                self.assertEqual(everything(), before)
        # What is found among the files read is done as asked; what could not be read stays,
        # whether its opening failed or only the read after its bytes. The slots of the
        # fingers deleted stay while a file cannot be read, which may name them: the next
        # start, with every file read, removes them.
        unread = os.path.join(RECORD_BASE, USER, "0")
        for number, (name, apply, lift) in enumerate((
                ("its open fails", *failing_file(self.env, "open", errno.EIO, unread)),
                ("the read at its end fails", *failing_file(self.env, "readend", errno.EIO, unread)),
                ("it is behind a link that leads nowhere",
                 *not_mounted(os.path.join(self.user_dir(), "0"), self.aside())))):
            if number > 0:
                self.start()
                self.enroll(SECOND, touch="B")
                self.enroll(THIRD, touch="C")
            with self.subTest("delete all while " + name), self.started_with(apply, lift):
                self.client.service.Claim(USER, True)
                self.assertEqual(self.verify_match("B"), MATCH)
                # The file that cannot be read may carry the name too.
                self.assert_refused_as_failure(
                    lambda: self.client.service.DeleteFinger(USER, THIRD),
                    "The finger could not be deleted", "DEV_STORAGE_ERROR")
                # Once with a finger read, then with only the file that cannot be read.
                for _ in range(2):
                    self.assert_refused_as_failure(
                        lambda: self.client.service.DeleteAllFingers(USER),
                        "The fingers could not be deleted")
                self.assertEqual(list(self.client.service.ListFingers(USER)), [])
            self.assertEqual(self.stored(), alone[0])
        self.assertEqual(self.restart_and_list(), [FINGER])
        self.assertEqual(everything(), alone)
        self.assertEqual(self.verify_match("A"), MATCH)

    def test_a_change_that_the_record_disk_refuses_is_answered_as_a_failure(self):
        records = mount_small(self, "records")
        self.start()
        self.enroll(FINGER, touch="A")
        kept = self.stored()
        module = self.module_records()
        self.enroll(SECOND, touch="B")
        before = self.stored()
        service = self.client.service
        fill(records)
        self.assert_refused_as_failure(lambda: service.RenameFinger(USER, FINGER, "renamed"),
                                       "The finger could not be renamed")
        self.assertEqual(sorted(service.ListFingers(USER)), sorted([FINGER, SECOND]))
        self.assertEqual(self.stored(), before)
        os.remove(os.path.join(records, "filler"))
        subprocess.run(["mount", "-o", "remount,ro", records], check=True)
        # The module's record goes first; the file that cannot follow is the failure.
        self.assert_refused_as_failure(lambda: service.DeleteFinger(USER, SECOND),
                                       "The finger could not be deleted")
        # The file left behind stands for no finger and costs none of the others, in this
        # start and in one that meets the disk as it is.
        for restart in (False, True):
            with self.subTest(restarted=restart):
                self.assertEqual(self.restart_and_list() if restart
                                 else list(service.ListFingers(USER)), [FINGER])
                self.assertEqual(self.verify_match("A"), MATCH)
                self.assertEqual(self.stored(), before)
        subprocess.run(["mount", "-o", "remount,rw", records], check=True)
        # The next start deletes the file that the module's record left, as was asked.
        self.assertEqual(self.restart_and_list(), [FINGER])
        self.assertEqual((self.stored(), self.module_records()), (kept, module))

    # A file of the user that cannot be read may carry the name of the finger deleted as well
    # (here a second finger given that name by hand): the delete removes the file read and
    # answers the failure, and the other finger is listed and matches once its file reads.
    def test_a_delete_while_a_file_of_the_same_name_cannot_be_read_is_a_failure(self):
        unread = os.path.join(RECORD_BASE, USER, "1")
        for call in ("open", "read"):
            with self.subTest("its %s fails" % call):
                self.start()
                self.enroll(FINGER, touch="A")
                self.enroll(SECOND, touch="B")
                second = os.path.join(self.user_dir(), "1")
                write(with_name(test_service.read_file(second), FINGER))(second)
                with self.started_with(*failing_file(self.env, call, errno.EIO, unread)):
                    self.client.service.Claim(USER, True)
                    self.assert_refused_as_failure(
                        lambda: self.client.service.DeleteFinger(USER, FINGER),
                        "The finger could not be deleted", "DEV_STORAGE_ERROR")
                    self.assertEqual(self.records(), ["1"])
                self.assertEqual(self.restart_and_list(), [FINGER])
                self.assertEqual(self.verify_match("B"), MATCH)
                self.client.service.DeleteAllFingers(USER)
                self.env.stop_service()

    def restart_and_list(self):
        self.env.stop_service()
        self.start()
        self.client.service.Claim(USER, True)
        return sorted(self.client.service.ListFingers(USER))

    def test_an_entry_that_is_not_a_record_costs_no_finger(self):
        self.start()
        self.enroll(SECOND, touch="B")
        self.enroll(FINGER, touch="A")
        records = self.stored()
        module = self.module_records()
        self.assertEqual(sorted(records), ["0", "1"])
        for name, make in ODD_ENTRIES:
            with self.subTest(name):
                make(os.path.join(self.user_dir(), "7"))
                self.assertEqual(self.restart_and_list(), sorted([FINGER, SECOND]))
                self.assertEqual(self.module_records(), module)
                self.assertEqual(self.verify_match("A"), MATCH)
                # The rename neither counts the entry as a finger nor stumbles over it.
                self.client.service.RenameFinger(USER, SECOND, "renamed")
                self.client.service.RenameFinger(USER, "renamed", SECOND)
                # Once the entry has gone (the listing may have renumbered it), every
                # finger is still there as it was.
                for entry in set(os.listdir(self.user_dir())) - set(records):
                    remove(os.path.join(self.user_dir(), entry))
                self.assertEqual(self.restart_and_list(), sorted([FINGER, SECOND]))
                self.assertEqual(self.module_records(), module)
                self.assertEqual(self.stored(), records)


    # A file that is not a record names no slot that can be read from it: an enrolment goes
    # on beside it, in any user's directory, takes no slot that a finger holds and leaves the
    # file as it is. Deleting all the fingers of a user whose directory holds nothing else
    # takes the directory, the file with it.
    def test_a_file_that_is_not_a_record_stops_no_enrolment(self):
        self.start()
        self.enroll(FINGER, touch="A")
        self.enroll(FINGER, touch="B", user=OTHER)
        records, others = self.stored(), self.stored(OTHER)
        module = self.module_records()
        for name, data in (("text", b"not a record"), ("nothing", b""),
                           ("the first 1000 bytes of a record",
                            next(iter(others.values()))[:1000])):
            for user in (OTHER, NOBODY):
                os.makedirs(self.user_dir(user), exist_ok=True)
                write(data)(os.path.join(self.user_dir(user), "7"))
            with self.subTest(name + ", an enrolment beside it"):
                self.assertEqual(self.enroll(SECOND, touch="C")[-1],
                                 ("EnrollStatus", USER, 0, ""))
                self.assertEqual(self.verify_match("C"), MATCH)
                self.assertEqual(self.stored(OTHER), dict(others, **{"7": data}))
                self.client.service.DeleteFinger(USER, SECOND)
                self.assertEqual((self.stored(), self.module_records()), (records, module))
            with self.subTest(name + ", every finger of its user deleted"):
                self.client.service.DeleteAllFingers(NOBODY)
                self.assertFalse(os.path.exists(self.user_dir(NOBODY)))
        self.assertEqual(self.verify_match("A"), MATCH)


# The module's states in which a user's fingers cannot be listed: what the emulator is told to
# make and to lift each, and the status the list is refused with. Every list read lost costs
# the list's reconnections (about 12 s); a module that answers nothing, every connection
# attempt of them too (about 46 s).
UNLISTED = [
    ("unplugged", ["unplug"], ["plug"], "ENUM_FAIL"),
    ("every list read lost", ["fault lost-reply 100000 1f"], ["fault lost-reply 0 1f"],
     "DEV_TIMEOUT"),
    ("no answer to any command", ["fault lost-reply 100000 %02x" % command
                                  for command in range(256)],
     ["fault lost-reply 0 %02x" % command for command in range(256)], "CONNECT_FAIL"),
]
# Seconds a list waits for the service's answer: wide of the longest reconnections above.
UNLISTED_ANSWER_WITHIN = 300


class ChipRecordEntryTest(RecordEntries, ServiceTest):
    def module_records(self):
        return self.env.module("slots")

    def module_store(self):
        """The module's records as it keeps them, whether the service runs or not."""
        return test_service.read_file(self.env.module_fingers_file())

    def verify_match(self, touch):
        return self.verify(touch)

    # The module lists its own records: gone, it leaves nothing to compare a name with,
    # and nothing to delete, and the list of a user with record files is not learnt. A
    # change with nothing to act on needs no module, plugged or not, and a user without
    # record files has no fingers to list. Once the module is back, the next change
    # connects it, whatever closed it.
    def test_a_change_while_the_fingers_cannot_be_listed_is_refused_as_a_failure(self):
        self.start()
        self.enroll()
        records = self.stored()
        module = self.module_records()
        self.assert_nothing_to_act_on()
        service = self.client.service
        self.env.module("unplug")
        self.assert_nothing_to_act_on()
        self.assert_changes_refused(USER)
        self.assert_refused_as_failure(lambda: service.ListFingers(USER),
                                       "The fingers could not be listed")
        self.assertEqual(list(service.ListFingers(NOBODY)), [])
        # The failed list closed the module: the changes name why they could not list.
        self.assert_changes_refused(USER, "ENUM_FAIL")
        self.env.module("plug")
        self.assertEqual((self.stored(), self.module_records()), (records, module))
        service.RenameFinger(USER, FINGER, SECOND)
        service.DeleteFinger(USER, SECOND)
        self.assertEqual(self.stored(), {})
        self.assertEqual(list(service.ListFingers(USER)), [])

    # A list that could not be learnt is refused with its cause, whatever the module failed
    # to do, and the next list once the module answers again has the finger.
    def test_a_list_that_cannot_be_learnt_is_refused_until_the_module_answers(self):
        self.start()
        self.enroll()
        service = self.client.service
        for what, faults, lifts, status in UNLISTED:
            with self.subTest(what):
                for line in faults:
                    self.assertEqual(self.env.module(line), "ok")
                try:
                    self.assert_refused_as_failure(
                        lambda: service.ListFingers(USER, timeout=UNLISTED_ANSWER_WITHIN),
                        "The fingers could not be listed", status)
                finally:
                    for line in lifts:
                        self.env.module(line)
                self.assertEqual(list(service.ListFingers(USER)), [FINGER])


# A copy of a user's record file (a restored backup, a file copied by hand) under another
# user, or under another name of the same user: two fingers that name one slot. A row: who
# holds the copy and by what name, and whose finger is deleted, by which call.
SharedSlotRow = collections.namedtuple("SharedSlotRow", "copy_user copy_name deleted call")
COPY = "left-copy"
SHARED_SLOT_ROWS = [
    SharedSlotRow(OTHER, FINGER, "copy", "DeleteFinger"),
    SharedSlotRow(OTHER, FINGER, "copy", "DeleteAllFingers"),
    SharedSlotRow(OTHER, FINGER, "original", "DeleteFinger"),
    SharedSlotRow(USER, COPY, "copy", "DeleteFinger"),
    SharedSlotRow(USER, COPY, "original", "DeleteFinger"),
]


class SharedSlots(RecordStore):
    """Two record files that name one slot of the module."""

    def copy_record(self, row):
        """Copies the user's record file, under the row's user and name; the copy's path."""
        with open(os.path.join(self.user_dir(USER), "0"), "rb") as f:
            record = f.read()
        record = with_name(record, row.copy_name)
        os.makedirs(self.user_dir(row.copy_user), exist_ok=True)
        path = os.path.join(self.user_dir(row.copy_user), "1" if row.copy_user == USER else "0")
        with open(path, "wb") as f:
            f.write(record)
        return path

    def assert_kept(self, what, user, name, slots):
        """The finger that was not deleted: listed, its slot held, and its touch matches."""
        service = self.client.service
        service.Claim(user, True)
        self.assertEqual(list(service.ListFingers(user)), [name], what)
        self.assertEqual(self.env.module("slots"), slots, what)
        self.assertEqual(self.verify("A"), ("VerifyStatus", user, 0, ""), what)


class SharedSlotTest(SharedSlots, ServiceTest):
    """Two record files that name one slot of the module are two fingers: a delete of either
    removes its file only and keeps the slot, so the other finger still matches, after a
    restart as well; once both are deleted the slot is gone."""

    def test_a_delete_keeps_a_slot_that_another_record_file_names(self):
        self.start()
        for row in SHARED_SLOT_ROWS:
            what = "%s of the %s, the copy %s of %s" % (row.call, row.deleted, row.copy_name,
                                                       row.copy_user)
            with self.subTest(what):
                self.assertEqual(self.enroll()[-1], ("EnrollStatus", USER, 0, ""), what)
                slots = self.env.module("slots")
                self.copy_record(row)
                copy = (row.copy_user, row.copy_name)
                deleted, kept = (copy, (USER, FINGER)) if row.deleted == "copy" else (
                    (USER, FINGER), copy)
                service = self.client.service
                if row.call == "DeleteFinger":
                    service.DeleteFinger(*deleted)
                else:
                    service.DeleteAllFingers(deleted[0])
                self.assert_kept(what, *kept, slots)
                self.env.stop_service()
                self.start()
                self.assert_kept(what + ", after a restart", *kept, slots)
                service = self.client.service
                for user in (USER, OTHER):
                    service.DeleteAllFingers(user)
                self.assertEqual(self.env.module("slots"), "ok", what + ": the slot stays")


class UnreadSharedSlotTest(SharedSlots, ServiceTest):
    """While the copy of a record that shares its slot cannot be read, a delete of the other
    keeps the slot: once the copy reads again, after a restart, it is a finger that matches.
    A record base that cannot be listed leaves the other users' records unknown: the delete
    is refused and changes nothing."""

    def test_a_delete_keeps_the_slot_while_a_copy_cannot_be_read(self):
        # A row: its name, the call, the fault, and whether the call is refused.
        rows = [
            ("the copy fails to open", "DeleteFinger",
             failing_file(self.env, "open", errno.EIO, os.path.join(RECORD_BASE, OTHER, "0")),
             False),
            ("the copy's directory fails to list", "DeleteAllFingers",
             failing_listing(self.env, os.path.join(RECORD_BASE, OTHER), "0"), False),
            ("the record base fails to list", "DeleteFinger",
             failing_listing(self.env, RECORD_BASE, OTHER), True),
            ("the copy is behind a link that leads nowhere", "DeleteAllFingers",
             not_mounted(os.path.join(self.user_dir(OTHER), "0"), self.aside()), False),
        ]
        self.start()
        row = SharedSlotRow(OTHER, FINGER, "original", None)
        for name, call, (apply, lift), refused_as_failure in rows:
            with self.subTest(name):
                self.assertEqual(self.enroll()[-1], ("EnrollStatus", USER, 0, ""), name)
                slots = self.env.module("slots")
                self.copy_record(row)
                with self.started_with(apply, lift):
                    service = self.client.service
                    delete = (lambda: service.DeleteFinger(USER, FINGER)) if (
                        call == "DeleteFinger") else (lambda: service.DeleteAllFingers(USER))
                    if refused_as_failure:
                        with self.assertRaises(dbus.DBusException) as refused:
                            delete()
                        self.assertRegex(refused.exception.get_dbus_message(),
                                         "^The finger could not be deleted: [A-Z_]+$")
                        self.assertEqual(self.records(USER), ["0"], name)
                    else:
                        delete()
                        self.assertEqual(self.records(USER), [], name)
                    self.assertEqual(self.env.module("slots"), slots, name)
                self.start()
                self.assert_kept(name + ", once it reads", OTHER, FINGER, slots)
                service = self.client.service
                for user in (USER, OTHER):
                    service.DeleteAllFingers(user)
                self.assertEqual(self.env.module("slots"), "ok", name + ": the slot stays")


class LinkedUserDirectoryTest(SharedSlots, ServiceTest):
    """A user directory that is a link to another user's is the same files under two
    names: a delete through either takes the slots of the files it removes, and no slot is
    left that no record names."""

    def test_enrolments_and_deletes_through_a_linked_directory_leave_no_slot(self):
        self.start()
        for cycle, (user, call) in enumerate(((OTHER, "DeleteFinger"), (USER, "DeleteFinger"),
                                              (OTHER, "DeleteAllFingers"))):
            what = "cycle %d, %s of %s" % (cycle, call, user)
            self.assertEqual(self.enroll()[-1], ("EnrollStatus", USER, 0, ""), what)
            if not os.path.lexists(self.user_dir(OTHER)):
                os.symlink(USER, self.user_dir(OTHER))
            self.assertEqual(list(self.client.service.ListFingers(OTHER)), [FINGER], what)
            if call == "DeleteFinger":
                self.client.service.DeleteFinger(user, FINGER)
            else:
                self.client.service.DeleteAllFingers(user)
            self.assertEqual(self.records(USER), [], what)
            self.assertEqual(self.env.module("slots"), "ok", what + ": a slot without a record")


    # Deleting every finger of a user whose directory is a link removes the user's records
    # through it, and neither the link nor any other file at its end: the record base itself,
    # or a directory elsewhere.
    def test_a_delete_of_every_finger_through_a_linked_directory_removes_only_records(self):
        self.start()
        notes = self.user_dir("notes")
        os.makedirs(os.path.dirname(notes), exist_ok=True)
        write(HALF)(notes)
        os.symlink(".", self.user_dir(OTHER))
        self.client.service.DeleteAllFingers(OTHER)
        self.assertEqual((os.path.islink(self.user_dir(OTHER)), held(notes)), (True, HALF))
        os.remove(self.user_dir(OTHER))
        self.assertEqual(self.enroll(user=OTHER)[-1], ("EnrollStatus", OTHER, 0, ""))
        behind_a_link(self.user_dir(OTHER), self.aside())[0]()
        write(HALF)(os.path.join(self.user_dir(OTHER), "notes"))
        self.client.service.DeleteAllFingers(OTHER)
        self.assertEqual((os.path.islink(self.user_dir(OTHER)), self.records(OTHER)),
                         (True, ["notes"]))
        self.assertEqual(self.env.module("slots"), "ok")


class LinkLoopTest(SharedSlots, ServiceTest):
    """An entry of the record base that is a loop of links can never lead to records: it is
    no user, and keeps no slot that a delete frees."""

    def test_deletes_beside_a_loop_of_links_leave_no_slot(self):
        self.start()
        os.makedirs(self.user_dir(), exist_ok=True)
        os.symlink("loop", self.user_dir("loop"))
        for cycle, call in enumerate(("DeleteFinger", "DeleteAllFingers", "DeleteFinger")):
            what = "cycle %d, %s" % (cycle, call)
            self.assertEqual(self.enroll()[-1], ("EnrollStatus", USER, 0, ""), what)
            if call == "DeleteFinger":
                self.client.service.DeleteFinger(USER, FINGER)
            else:
                self.client.service.DeleteAllFingers(USER)
            self.assertEqual((self.records(), self.env.module("slots")), ([], "ok"), what)


class UnreadStaleRecordTest(SharedSlots, ServiceTest):
    """A record file that cannot be read may name a slot that the module lacks: no enrolment
    takes a slot meanwhile, so that the record, once it reads, never stands for another
    user's finger."""

    def test_no_slot_is_taken_while_a_record_cannot_be_read(self):
        self.start()
        self.assertEqual(self.enroll(touch="B", user=OTHER)[-1], ("EnrollStatus", OTHER, 0, ""))
        stale = os.path.join(self.user_dir(OTHER), "0")
        record = test_service.read_file(stale)
        self.client.service.DeleteAllFingers(OTHER)
        os.makedirs(self.user_dir(OTHER))
        write(record)(stale)
        with self.started_with(
                *failing_file(self.env, "open", errno.EIO, os.path.join(RECORD_BASE, OTHER, "0"))):
            self.assertEqual(self.enroll()[-1], test_service.enroll_failed(1))
            self.assertEqual((self.records(), self.env.module("slots")), ([], "ok"))
        # Once it reads, the start removes the record that names no slot of the module.
        self.start()
        self.assertEqual(self.enroll()[-1], ("EnrollStatus", USER, 0, ""))
        self.assertEqual(self.records(OTHER), [])
        self.client.service.Claim(OTHER, True)
        self.assertNotEqual(self.verify("A"), ("VerifyStatus", OTHER, 0, ""))


class HostRecordEntryTest(RecordEntries, HostMatchingFaultTest):
    def module_records(self):
        return self.templates()

    def module_store(self):
        return {name: test_service.read_file(os.path.join(self.template_dir(), name))
                for name in self.templates()}

    def store_faults(self):
        return super().store_faults() + [
            ("template store fails at a template",
             *failing_listing(self.env, TEMPLATE_STORE, "00000001"), [USER, OTHER]),
            ("template store not mounted", *not_mounted(self.template_dir(), self.aside()),
             [USER, OTHER]),
        ]

    def verify_match(self, touch):
        return self.verify_status(touch)


def cut_to_3_bytes(path):
    with open(path, "r+b") as f:
        f.truncate(3)


def sparse_1_gib(path):
    with open(path, "r+b") as f:
        f.truncate(1 << 30)


def replaced_by(make):
    def damage(path):
        os.remove(path)
        make(path)
    return damage


BAD_DECISION_DATA = [
    ("cut to 3 bytes", cut_to_3_bytes), ("1 GiB sparse", sparse_1_gib),
    ("directory", replaced_by(os.mkdir)), ("fifo", replaced_by(os.mkfifo)),
    ("symlink to /dev/zero", replaced_by(lambda path: os.symlink("/dev/zero", path))),
]


class DecisionDataTest(HostMatchingFaultTest):
    def decision_file(self):
        found = glob.glob(os.path.join(self.env.dirs["algorithm"], "*", "dec_data.bin"))
        self.assertEqual(len(found), 1, found)
        return found[0]

    def test_a_damaged_decision_file_leaves_matching_and_enrolment_working(self):
        self.start()
        self.enroll()
        path = self.decision_file()
        good = test_service.read_file(path)
        for number, (name, damage) in enumerate(BAD_DECISION_DATA):
            with self.subTest(name):
                damage(path)
                self.assertEqual(self.verify_status("A"), MATCH)
                self.assertEqual(self.enroll("finger-%d" % number, touch="B")[-1],
                                 ("EnrollStatus", USER, 0, ""))
            remove(path)
            write(good)(path)

    # Read once in vain, as a disk's passing read error does: the enrolment that wanted it
    # fails and leaves the file as it was; the next start on the same connection reads it,
    # matches, and the enrolment keeps what was learned.
    def test_a_decision_file_that_fails_to_read_is_kept_for_the_next_start(self):
        path = os.path.join(self.env.dirs["algorithm"], "RA520", "dec_data.bin")
        self.env.fault_preloads.append("libread_fault_preload.so")
        self.env.fault_variables.append("TRF_READ_FAULT=" + path)
        self.start()
        self.enroll()
        self.assertEqual(self.decision_file(), path)
        learned = test_service.read_file(path)
        inode = os.stat(path).st_ino
        self.assertEqual(self.enroll(SECOND, touch="B")[-1], test_service.enroll_failed(1))
        self.assertEqual(list(self.client.service.ListFingers(USER)), [FINGER])
        self.assertEqual((test_service.read_file(path), os.stat(path).st_ino), (learned, inode))
        self.assertEqual(self.verify_status("A"), MATCH)
        self.assertEqual(self.enroll(SECOND, touch="B")[-1], ("EnrollStatus", USER, 0, ""))
        self.assertEqual(test_service.read_file(path), learned)


HALF = b"half"


def held(path):
    return test_service.read_file(path) if os.path.exists(path) else None


class WriteLeftovers:
    """What a write killed midway leaves in a store is removed at start; a name that only
    looks like it stays, whatever it holds."""

    maxDiff = None

    def stores(self):
        """Each store that a start cleans: (its directory, the temporary names a killed
        write of its files leaves, names that only look like them)."""
        return [
            (os.path.join(self.env.dirs["records"], "modes/tr560", USER),
             [".0.tmp.Ab3xYz", ".1.tmp.Qw8eRt"],
             [".0.backup", ".0.Ab3xYz", ".notes.tmp.Ab3xYz", ".0.tmp.Ab3xY"]),
            (self.env.dirs["config"],
             [".com.vantorisk.tr560.json.tmp.Zx4cVb"],
             [".com.vantorisk.tr560.json.backup", ".com.vantorisk.tr560.json.Zx4cVb",
              ".notes.txt.backup", ".notes.txt.tmp.Zx4cVb"]),
        ]

    def use_every_store(self):
        """What makes the service clean the stores that it cleans once they are used."""

    def test_only_what_a_killed_write_leaves_is_removed_at_start(self):
        self.start()
        self.enroll()
        self.env.stop_service()
        stores = self.stores()
        before = [set(os.listdir(directory)) for directory, _, _ in stores]
        for directory, left, kept in stores:
            for name in left + kept:
                write(HALF)(os.path.join(directory, name))
        self.start()
        self.client.service.Claim(USER, True)
        self.assertEqual(list(self.client.service.ListFingers(USER)), [FINGER])
        self.use_every_store()
        # Every store at once: the names there, and what the look-alikes hold.
        self.assertEqual(
            [(sorted(os.listdir(directory)),
              [held(os.path.join(directory, name)) for name in kept])
             for directory, _, kept in stores],
            [(sorted(names | set(kept)), [HALF] * len(kept))
             for (_, _, kept), names in zip(stores, before)])


class ChipWriteLeftoverTest(WriteLeftovers, ServiceTest):
    pass


class HostWriteLeftoverTest(WriteLeftovers, HostMatchingFaultTest):
    def stores(self):
        return super().stores() + [
            (self.template_dir(), [".00000000.tmp.Ab3xYz", ".00000001.tmp.Qw8eRt"],
             [".00000000.backup", ".00000000.Ab3xYz", ".0.tmp.Ab3xYz"]),
            (os.path.join(self.env.dirs["algorithm"], "RA520"), [".dec_data.bin.tmp.Ab3xYz"],
             [".dec_data.bin.backup", ".dec_data.bin.Ab3xYz", ".dec_data.bin.not-a-leftover"]),
            (os.path.join(self.env.dirs["records"], "modes/tr560", "enroll"),
             [".1797481646_00008_OK.log.tmp.Qw6svf", ".1797481646_00009.log.tmp.Ab3xYz"],
             # A record's leftover is none of the image logs' own.
             [".1797481646_00008_OK.log.backup", ".1797481646_00008_OK.log.tmp.Qw6sv",
              ".holiday_pictures_2024.log.tmp.Ab3xYz", ".0.tmp.Ab3xYz"]),
        ]

    # The decision data's leftovers go as the algorithm first starts.
    def use_every_store(self):
        self.assertEqual(self.verify_status("A"), MATCH)


if __name__ == "__main__":
    test_service.SOURCE_DIR = os.path.abspath(sys.argv[1])
    test_service.BUILD_DIR = os.path.abspath(sys.argv[2])
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)
