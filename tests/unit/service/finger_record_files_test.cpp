/*
 * Runs FingerRecordFiles on real files in temporary directories and checks how records are laid
 * out, numbered, read, renamed and deleted. The fixture keeps a base directory with the user alice
 * below it. Tests fill it through the service or put files there by name, then compare what the
 * service reports with what the directory holds. Much of it is about telling three things apart:
 * nothing there, an entry that is no record, and something that could not be read, which must make
 * a reading incomplete or fail a call. Injected faults are laid in a child process, whose exit
 * code carries the result back.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "service/FingerRecordFiles.h"
#include "unit/service/service_test_files.h"

using svctest::entries;
using svctest::exists;
using svctest::readWhole;

namespace {

using Names = std::vector<std::string>;

// The record is value-initialised, so what is not set here stays zero, such as the rest of the
// name field. The name must be short enough to leave a zero after it, since the tests read it back
// as a C string.
std::unique_ptr<_tr_store_data> makeRecord(const std::string& finger, uint32_t slot) {
    std::unique_ptr<_tr_store_data> record(new _tr_store_data());
    std::memcpy(record->finger_name, finger.data(), finger.size());
    record->record_type = 1;
    record->data_length = 4;
    // The slot goes in high byte first: 0x01020304 becomes 01 02 03 04. Two records with the same
    // name but different slots therefore differ in their data.
    record->data[0] = static_cast<unsigned char>(slot >> 24);
    record->data[1] = static_cast<unsigned char>(slot >> 16);
    record->data[2] = static_cast<unsigned char>(slot >> 8);
    record->data[3] = static_cast<unsigned char>(slot);
    return record;
}

class FingerRecordFilesTest : public ::testing::Test {
  protected:
    // Ends in a slash, so that tests can append a file name directly.
    std::string userDir() const { return m_base.path() + "/alice/"; }

    // Lets the service choose the file's number. ASSERT_EQ needs a function that returns void, and
    // a failure here leaves this helper but not the test that called it.
    void store(const std::string& finger, uint32_t slot) {
        ASSERT_EQ(m_files.storeFinger("alice", makeRecord(finger, slot).get()), cosret::OK);
    }

    // Writes a record file under a name of the test's choice.
    void place(const std::string& name, const std::string& finger, uint32_t slot) {
        // A test may place a file before anything was stored, so the directory is made first. It
        // may also be there already, as later calls in the same test show.
        ASSERT_EQ(FingerRecordFiles::mkdirs(userDir().c_str()), cosret::OK);
        ASSERT_EQ(FingerRecordFiles::write_file((userDir() + name).c_str(),
                                                makeRecord(finger, slot).get()),
                  cosret::OK);
    }

    std::string fingerIn(const std::string& name) {
        _tr_store_data record;
        // EXPECT_EQ and not ASSERT_EQ, because the function returns a value and the fatal form
        // cannot be used in it.
        EXPECT_EQ(FingerRecordFiles::read_file((userDir() + name).c_str(), &record), cosret::OK);
        return record.finger_name;
    }

    // Gives alice's finger names in the order in which readFingers returns them, unsorted, so that
    // tests can check the order too. It has room for 16 records.
    Names readNames() {
        std::vector<_tr_store_data> records(16);
        // Goes in as the room in the buffer and comes out as the number of records read.
        size_t count = records.size();
        EXPECT_EQ(m_files.readFingers("alice", records.data(), &count), cosret::OK);
        Names names;
        for (size_t i = 0; i < count; ++i) {
            names.push_back(records[i].finger_name);
        }
        return names;
    }

    svctest::TempDir m_base;
    // Built from m_base's path, so it must stay declared after m_base: members are initialised in
    // the order of their declaration.
    FingerRecordFiles m_files{m_base.path()};
};

// Pins the offsets on disk: device_version at 0, device_sn at 4, the name at 36, the type at 548,
// the length at 549 and the data at 553. With 31273 bytes in all, that leaves 30720 for the data.
// A change to any of these would make files already stored unreadable.
TEST_F(FingerRecordFilesTest, WrittenRecordHasFixedByteLayout) {
    auto record = makeRecord("thumb", 0x01020304);
    record->device_version = 0xAABBCCDD;
    for (size_t i = 0; i < kTrDeviceSnSize; ++i) {
        record->device_sn[i] = static_cast<unsigned char>(0x40 + i);
    }
    ASSERT_EQ(m_files.storeFinger("alice", record.get()), cosret::OK);

    const std::string bytes = readWhole(userDir() + "0");
    ASSERT_EQ(bytes.size(), 31273u);
    // Numbers are stored low byte first, so 0xAABBCCDD starts with DD. The slot in the data keeps
    // the order makeRecord gave it.
    EXPECT_EQ(bytes.substr(0, 4), std::string("\xDD\xCC\xBB\xAA", 4));
    for (size_t i = 0; i < kTrDeviceSnSize; ++i) {
        EXPECT_EQ(static_cast<unsigned char>(bytes[4 + i]), 0x40 + i);
    }
    EXPECT_EQ(bytes.substr(36, 6), std::string("thumb\0", 6));
    EXPECT_EQ(bytes[548], 1);
    EXPECT_EQ(bytes.substr(549, 4), std::string("\x04\x00\x00\x00", 4));
    EXPECT_EQ(bytes.substr(553, 4), std::string("\x01\x02\x03\x04", 4));
    // Behind the four data bytes (553 to 556) the file holds nothing but zeros up to its end.
    EXPECT_EQ(bytes.find_first_not_of('\0', 557), std::string::npos);
    // The name covers 36 to 40, so a search from 41 must first stop at the record type at 548.
    // Anything earlier would be stray bytes behind the name.
    EXPECT_EQ(bytes.find_first_not_of('\0', 41), 548u);
    EXPECT_EQ(svctest::permissions(userDir() + "0"), 0600u);
    EXPECT_EQ(svctest::permissions(userDir()), 0700u);
}

TEST_F(FingerRecordFilesTest, NewRecordTakesLowestFreeNumber) {
    store("first", 1);
    EXPECT_EQ(entries(userDir()), Names({"0"}));
    // With 0, 1 and 3 taken, the next record must fill the gap at 2 and not go behind the highest
    // number.
    place("1", "b", 2);
    place("3", "d", 4);
    store("c", 3);
    EXPECT_EQ(entries(userDir()), Names({"0", "1", "2", "3"}));
    EXPECT_EQ(fingerIn("2"), "c");
}

// A name counts by its numeric value, so "007" is record 7. A letter or a leading dot rules a name
// out, and so does a number too big to be held, although it is all digits.
TEST_F(FingerRecordFilesTest, OnlyAllDigitNamesAreRecords) {
    place("0", "zero", 0);
    place("007", "seven", 7);
    place("x1", "letter", 1);
    place(".3", "hidden", 3);
    place("99999999999999999999999", "too big", 9);

    EXPECT_EQ(readNames(), Names({"zero", "seven"}));
    // Numbers 0 and 7 are taken. "x1" does not occupy number 1, so the new record gets it.
    store("new", 1);
    EXPECT_EQ(fingerIn("1"), "new");
    EXPECT_EQ(m_files.reorderFinger("alice"), cosret::OK);
    // Reordering turns "007" into "2", behind 0 and 1, and leaves the entries that are not records
    // under their old names.
    EXPECT_EQ(entries(userDir()), Names({".3", "0", "1", "2", "99999999999999999999999", "x1"}));
    EXPECT_EQ(readNames(), Names({"zero", "new", "seven"}));
    EXPECT_EQ(fingerIn("x1"), "letter");
}

TEST_F(FingerRecordFilesTest, ReorderNumbersFromZeroKeepingOrder) {
    place("0", "a", 0);
    place("2", "b", 1);
    place("5", "c", 2);
    // The files 0, 2 and 5 become 0, 1 and 2. A second run finds them numbered without gaps and
    // must change nothing.
    EXPECT_EQ(m_files.reorderFinger("alice"), cosret::OK);
    EXPECT_EQ(entries(userDir()), Names({"0", "1", "2"}));
    EXPECT_EQ(readNames(), Names({"a", "b", "c"}));
    EXPECT_EQ(m_files.reorderFinger("alice"), cosret::OK);
    EXPECT_EQ(readNames(), Names({"a", "b", "c"}));
}

// "1" and "01" are the same number, so four files compete for the numbers 0 to 3 while "2" is
// still held. Whichever of the two spellings comes first, some file would have to move onto a name
// in use: "01" onto "1", or the second of them onto "2". The call must fail and not rename over a
// record.
TEST_F(FingerRecordFilesTest, ReorderNeverReplacesASecondSpellingOfANumber) {
    place("0", "a", 0);
    place("1", "b", 1);
    place("01", "c", 2);
    place("2", "d", 3);
    EXPECT_EQ(m_files.reorderFinger("alice"), cosret::UNKOWN);
    size_t count = 0;
    // All four records must still be there after the failure.
    EXPECT_EQ(m_files.readFingers("alice", nullptr, &count), cosret::OK);
    EXPECT_EQ(count, 4u);
}

TEST_F(FingerRecordFilesTest, ReadReportsNeededCount) {
    store("a", 1);
    store("b", 2);
    store("c", 3);
    size_t count = 0;
    // A null buffer with a count of 0 asks for the size alone and is not an error.
    EXPECT_EQ(m_files.readFingers("alice", nullptr, &count), cosret::OK);
    EXPECT_EQ(count, 3u);
    std::vector<_tr_store_data> records(2);
    count = 2;
    // A buffer that is too small still yields the needed count, 3 for room for 2, so the caller
    // can enlarge it and call again.
    EXPECT_EQ(m_files.readFingers("alice", records.data(), &count), cosret::BUFFER_TOO_SMALL);
    EXPECT_EQ(count, 3u);
    // A user who has no directory is reported as not found, and not as a user with zero records.
    EXPECT_EQ(m_files.readFingers("bob", nullptr, &count), cosret::FILE_NOT_FOUND);
}

TEST_F(FingerRecordFilesTest, RenameChangesFirstMatchAndLeavesNoTrace) {
    store("a long finger name", 1);
    store("a long finger name", 2);
    // Both records bear the same name. Only the one with the lower number is renamed.
    EXPECT_EQ(m_files.renameFinger("alice", "a long finger name", "short"), cosret::OK);
    EXPECT_EQ(readNames(), Names({"short", "a long finger name"}));
    const std::string bytes = readWhole(userDir() + "0");
    // The new name takes 36 to 40. The old one was longer, so its tail must be overwritten with
    // zeros, or part of it would stay in the file: the next byte that is not zero is the type at
    // 548.
    EXPECT_EQ(bytes.find_first_not_of('\0', 36 + 5), 548u);

    const std::string before = readWhole(userDir() + "1");
    // A name that no record bears is not an error: the call succeeds and changes nothing.
    EXPECT_EQ(m_files.renameFinger("alice", "nobody", "x"), cosret::OK);
    EXPECT_EQ(readWhole(userDir() + "1"), before);
    EXPECT_EQ(readNames(), Names({"short", "a long finger name"}));
}

// "thumbs" and "thum" would match if only a prefix were compared. A user name that climbs out of
// the base is refused as an argument before anything is looked up under it.
TEST_F(FingerRecordFilesTest, HasFingerComparesWholeNamesOfThatUserOnly) {
    store("a", 1);
    store("thumb", 2);
    struct Case {
        const char* user;
        const char* name;
        COSAPI_RET status;
        bool found;
    };
    for (const Case& c :
         {Case{"alice", "thumb", cosret::OK, true}, Case{"alice", "a", cosret::OK, true},
          Case{"alice", "thumbs", cosret::OK, false}, Case{"alice", "thum", cosret::OK, false},
          Case{"bob", "thumb", cosret::FILE_NOT_FOUND, false},
          Case{"../alice", "thumb", cosret::ARGUMENTBAD, false}}) {
        // Starts as the opposite of what is expected, so a call that leaves it untouched fails.
        // The failing calls must set it to false as well.
        bool found = !c.found;
        EXPECT_EQ(m_files.hasFinger(c.user, c.name, &found), c.status) << c.user << c.name;
        EXPECT_EQ(found, c.found) << c.user << " " << c.name;
    }
}

TEST_F(FingerRecordFilesTest, DeleteRemovesEqualFilesOnly) {
    store("a", 1);
    store("b", 2);
    store("a", 3);
    // Equals file 2 alone. File 0 has the same name but slot 1 in its data, so comparing names
    // only would remove it too.
    const auto target = makeRecord("a", 3);
    EXPECT_EQ(m_files.deleteFingers("alice", target.get(), 1), cosret::OK);
    EXPECT_EQ(entries(userDir()), Names({"0", "1"}));
    EXPECT_EQ(readNames(), Names({"a", "b"}));
    // An empty list of records to delete is refused and not taken as nothing to do.
    EXPECT_EQ(m_files.deleteFingers("alice", target.get(), 0), cosret::ARGUMENTBAD);
}

TEST_F(FingerRecordFilesTest, UserDirectoryIsRemovedWithItsFiles) {
    store("a", 1);
    store("b", 2);
    std::string directory;
    ASSERT_EQ(m_files.userDirectory("alice", &directory), cosret::OK);
    EXPECT_EQ(directory, userDir());
    // Unlike the system call of that name, this one takes away the files in the directory first. A
    // second call finds nothing and says so.
    EXPECT_EQ(FingerRecordFiles::rmdir(directory.c_str()), cosret::OK);
    EXPECT_FALSE(exists(userDir()));
    EXPECT_EQ(FingerRecordFiles::rmdir(directory.c_str()), cosret::FILE_NOT_FOUND);
}

// The files go before the directory itself, so a failure on the subdirectory does not bring them
// back: record 0 is gone and only "sub" remains. The path is given without its closing slash,
// which must work as well.
TEST_F(FingerRecordFilesTest, UserDirectoryWithSubdirectoryIsNotRemoved) {
    store("a", 1);
    ASSERT_EQ(FingerRecordFiles::mkdirs((userDir() + "sub").c_str()), cosret::OK);
    const std::string withoutSlash = m_base.path() + "/alice";
    EXPECT_EQ(FingerRecordFiles::rmdir(withoutSlash.c_str()), cosret::UNKOWN);
    EXPECT_EQ(entries(userDir()), Names({"sub"}));
}

// A user's directory that is a link is not emptied through it: the files there are another
// directory's, which the service did not make. The link stays too.
TEST_F(FingerRecordFilesTest, AUserDirectoryThatIsALinkIsNotRemoved) {
    store("a", 1);
    svctest::writeText(m_base.file("notes"), "x");
    ASSERT_EQ(mkdir(m_base.file("shared").c_str(), 0700), 0);
    svctest::writeText(m_base.file("shared/0"), "x");
    // The link leads in turn to the base itself, to a directory that belongs to no user, and to
    // another user's directory.
    for (const char* target : {".", "shared", "alice"}) {
        SCOPED_TRACE(target);
        ASSERT_EQ(symlink(target, m_base.file("bob").c_str()), 0);
        // Both spellings are needed: with a closing slash the system follows the link even in
        // calls that otherwise look at the link itself, so a check made on the path as given would
        // see a plain directory.
        for (const std::string& path : {m_base.file("bob"), m_base.file("bob/")}) {
            EXPECT_EQ(FingerRecordFiles::rmdir(path.c_str()), cosret::IN_DATA_INVALID);
        }
        EXPECT_TRUE(svctest::present(m_base.file("bob")));
        ASSERT_EQ(unlink(m_base.file("bob").c_str()), 0);
    }
    // Nothing may be missing from the base or from what the links led to.
    EXPECT_EQ(entries(m_base.path() + "/"), Names({"alice", "notes", "shared"}));
    EXPECT_EQ(entries(m_base.file("shared/")), Names({"0"}));
    EXPECT_EQ(readNames(), Names({"a"}));
}

// A user stored before leading dots were refused must still be seen, or the sync
// at start would take its module slots away.
TEST_F(FingerRecordFilesTest, ReadAllPassesOverPlainFilesButNotDottedUsers) {
    store("a", 1);
    ASSERT_EQ(m_files.storeFinger("bob", makeRecord("b", 2).get()), cosret::OK);
    // A plain file in the base is not a user, even though its name would do for a record.
    svctest::writeText(m_base.file("17"), "not a user");
    // Laid down by path, since the per-user calls are not meant to take a name with a leading dot.
    ASSERT_EQ(FingerRecordFiles::mkdirs(m_base.file(".bob").c_str()), cosret::OK);
    ASSERT_EQ(
        FingerRecordFiles::write_file(m_base.file(".bob/0").c_str(), makeRecord("c", 3).get()),
        cosret::OK);

    size_t count = 0;
    EXPECT_EQ(m_files.readAllFingers(nullptr, &count), cosret::OK);
    ASSERT_EQ(count, 3u);
    std::vector<_tr_store_data_ex> records(count);
    count = 2;
    EXPECT_EQ(m_files.readAllFingers(records.data(), &count), cosret::BUFFER_TOO_SMALL);
    count = records.size();
    ASSERT_EQ(m_files.readAllFingers(records.data(), &count), cosret::OK);
    ASSERT_EQ(count, 3u);
    Names owners;
    for (const auto& record : records) {
        owners.push_back(std::string(record.user_id) + ":" + record.store.finger_name);
    }
    // Users come in whatever order the directory lists them, so the result is sorted before it is
    // compared.
    std::sort(owners.begin(), owners.end());
    EXPECT_EQ(owners, Names({".bob:c", "alice:a", "bob:b"}));
}

// Every kind of entry that is not a whole record: the other kinds of file, and
// regular files that do not hold a record as the service writes one.
std::vector<svctest::OddEntry> notRecords() {
    std::vector<svctest::OddEntry> kinds;
    for (const svctest::OddEntry& kind : svctest::oddEntries()) {
        // A link that leads nowhere for now may lead to a record later (below).
        if (std::string(kind.name) != "dangling symlink") {
            kinds.push_back(kind);
        }
    }
    // The link names itself, so following it ends in an error whatever is mounted later. That sets
    // it apart from a link that leads nowhere for now.
    kinds.push_back({"loop of links", [](const std::string& p) { symlink(p.c_str(), p.c_str()); }});
    // One byte more than the 31273 of a whole record.
    kinds.push_back({"longer than a record",
                     [](const std::string& p) { svctest::writeText(p, std::string(31274, 'x')); }});
    // Ends after 100 bytes, inside the name field that runs from 36 to 547.
    kinds.push_back({"cut short", [](const std::string& p) {
                         const auto record = makeRecord("cut", 9);
                         svctest::writeText(
                             p, std::string(reinterpret_cast<const char*>(record.get()), 100));
                     }});
    // The data begins at 553, so 555 bytes hold the whole header but only two of the four data
    // bytes it announces. A reader that checked the header alone would accept this one.
    kinds.push_back({"cut inside its data", [](const std::string& p) {
                         const auto record = makeRecord("cut", 9);
                         svctest::writeText(
                             p, std::string(reinterpret_cast<const char*>(record.get()), 555));
                     }});
    kinds.push_back({"unknown record type", [](const std::string& p) {
                         auto record = makeRecord("odd", 9);
                         record->record_type = 3;
                         FingerRecordFiles::write_file(p.c_str(), record.get());
                     }});
    // The data field has 30720 bytes. A length one above that would lead a reader past the end of
    // the record.
    kinds.push_back({"data length past its field", [](const std::string& p) {
                         auto record = makeRecord("odd", 9);
                         record->record_type = 2;
                         record->data_length = 30721;
                         FingerRecordFiles::write_file(p.c_str(), record.get());
                     }});
    return kinds;
}

// The fixture already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface and not TestWithParam, which would bring in that base a second time.
class NotARecordTest : public FingerRecordFilesTest,
                       public ::testing::WithParamInterface<svctest::OddEntry> {};

// Placed as "1" between two records: it costs neither of them, makes a reading of
// every user's records incomplete, and stays where it is.
TEST_P(NotARecordTest, IsPassedOverAndKept) {
    place("0", "a", 1);
    place("2", "b", 2);
    GetParam().make(userDir() + "1");

    EXPECT_EQ(readNames(), Names({"a", "b"}));
    std::vector<_tr_store_data> records(3);
    size_t read = records.size();
    // The two flags start as the opposite of what is expected, so a call that does not set them is
    // noticed. For the same entry, the reading of one user counts as complete and the reading of
    // every user does not.
    bool userComplete = false;
    ASSERT_EQ(m_files.readFingers("alice", records.data(), &read, &userComplete), cosret::OK);
    EXPECT_TRUE(userComplete);
    std::vector<_tr_store_data_ex> all(3);
    size_t count = all.size();
    bool complete = true;
    ASSERT_EQ(m_files.readAllFingers(all.data(), &count, &complete), cosret::OK);
    EXPECT_EQ(count, 2u);
    EXPECT_FALSE(complete);

    // The record "b" lies behind the odd entry, so the walk has to get past it to find the match.
    EXPECT_EQ(m_files.renameFinger("alice", "b", "c"), cosret::OK);
    bool found = false;
    EXPECT_EQ(m_files.hasFinger("alice", "c", &found), cosret::OK);
    EXPECT_TRUE(found);
    EXPECT_EQ(m_files.hasFinger("alice", "b", &found), cosret::OK);
    EXPECT_FALSE(found);
    // No record is called "b" any more, so this walk sees every entry and finds nothing. It still
    // succeeds, whereas a file that cannot be read would make it fail.
    EXPECT_EQ(m_files.renameFinger("alice", "b", "d"), cosret::OK);
    EXPECT_EQ(m_files.deleteFingers("alice", makeRecord("a", 1).get(), 1), cosret::OK);
    EXPECT_EQ(readNames(), Names({"c"}));
    // Shows that the entry was neither deleted nor renamed, and also that GetParam().make really
    // made it, as some of the makers ignore errors.
    EXPECT_TRUE(svctest::present(userDir() + "1"));
}

INSTANTIATE_TEST_SUITE_P(Kinds, NotARecordTest, ::testing::ValuesIn(notRecords()),
                         [](const ::testing::TestParamInfo<svctest::OddEntry>& info) {
                             std::string name = info.param.name;
                             // GoogleTest allows only letters, digits and underscores in the names
                             // of parameterised tests, so spaces cannot stay.
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

TEST_F(FingerRecordFilesTest, ReadingEveryUserIsCompleteWhenEveryRecordIsRead) {
    store("a", 1);
    size_t count = 1;
    _tr_store_data_ex record;
    // The counterpart to the incomplete readings: the flag starts false and must be set to true.
    bool complete = false;
    ASSERT_EQ(m_files.readAllFingers(&record, &count, &complete), cosret::OK);
    EXPECT_TRUE(complete);
    EXPECT_EQ(count, 1u);
}

// A record file behind a link that leads nowhere for now (a store not mounted yet, or one
// that a plain file stands in for) cannot be read for now, as a file whose read fails: what
// a walk looks for may be in it.
TEST_F(FingerRecordFilesTest, ARecordBehindALinkThatLeadsNowhereIsNotRead) {
    store("a", 1);
    svctest::TempDir aside;
    svctest::writeText(aside.file("plain"), "x");
    // Their ends fail with ENOENT and ENOTDIR.
    for (const char* end : {"not-mounted/1", "plain/1"}) {
        SCOPED_TRACE(end);
        // The link takes the place of record 1, next to the readable record 0.
        ASSERT_EQ(symlink(aside.file(end).c_str(), (userDir() + "1").c_str()), 0);
        std::vector<_tr_store_data> records(2);
        size_t count = records.size();
        bool complete = true;
        ASSERT_EQ(m_files.readFingers("alice", records.data(), &count, &complete), cosret::OK);
        EXPECT_EQ(count, 1u);
        EXPECT_FALSE(complete);
        std::vector<_tr_store_data_ex> all(2);
        count = all.size();
        std::vector<std::string> failed;
        ASSERT_EQ(m_files.readAllFingers(all.data(), &count, nullptr, nullptr, &failed),
                  cosret::OK);
        // The list names the link in the user's directory and not the place it leads to.
        EXPECT_EQ(failed, Names({userDir() + "1"}));
        bool found = true;
        // Record 0 is "a", so the search for "b" ends without a match while record 1 is unread.
        // Answering "not there" could be wrong, so the three calls report a storage error.
        EXPECT_EQ(m_files.hasFinger("alice", "b", &found), cosret::DEV_STORAGE_ERROR);
        EXPECT_EQ(m_files.renameFinger("alice", "b", "c"), cosret::DEV_STORAGE_ERROR);
        EXPECT_EQ(m_files.deleteFingers("alice", makeRecord("b", 2).get(), 1),
                  cosret::DEV_STORAGE_ERROR);
        EXPECT_TRUE(svctest::present(userDir() + "1"));
        ASSERT_EQ(unlink((userDir() + "1").c_str()), 0);
    }
}

struct BaseEntryCase {
    const char* name;
    // Makes what stands at <base>/bob, with what it leads to in `aside`, outside the base.
    void (*make)(const std::string& path, const std::string& aside);
    size_t records;  // the records read besides alice's one
    bool complete;
};

// Without this, GoogleTest would print the raw bytes of the struct, function pointer included,
// when a case fails.
void PrintTo(const BaseEntryCase& c, std::ostream* out) {
    *out << c.name;
}

class BaseEntryTest : public FingerRecordFilesTest,
                      public ::testing::WithParamInterface<BaseEntryCase> {
  protected:
    // Holds what the links lead to. Inside the base, those targets would be listed as entries
    // themselves and change the counts.
    svctest::TempDir m_aside;
};

// The sync reads the users that the per-user calls reach: a user's directory behind a
// link is read through it, and a link whose end cannot be learnt (a store not mounted
// yet) is a user that could not be read. Entries of other kinds are no users.
TEST_P(BaseEntryTest, IsReadAsThePerUserCallsReachIt) {
    store("a", 1);
    GetParam().make(m_base.file("bob"), m_aside.path() + "/");
    std::vector<_tr_store_data_ex> all(3);
    size_t count = all.size();
    // Set to the opposite of the expected value, so that it has to be written by the call.
    bool complete = !GetParam().complete;
    ASSERT_EQ(m_files.readAllFingers(all.data(), &count, &complete), cosret::OK);
    EXPECT_EQ(count, 1 + GetParam().records);
    EXPECT_EQ(complete, GetParam().complete);
    size_t bobs = 0;
    // The reading of one user must agree with that of all users: it succeeds just where a record
    // is expected, and otherwise leaves the count at 0.
    EXPECT_EQ(m_files.readFingers("bob", nullptr, &bobs) == cosret::OK, GetParam().records != 0);
    EXPECT_EQ(bobs, GetParam().records);
}

void linkTo(const std::string& target, const std::string& path) {
    symlink(target.c_str(), path.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, BaseEntryTest,
    ::testing::Values(
        BaseEntryCase{"link to a user directory",
                      [](const std::string& p, const std::string& aside) {
                          // The aside directory itself plays the user's directory, so the record
                          // lies in it directly as "0".
                          FingerRecordFiles::write_file((aside + "0").c_str(),
                                                        makeRecord("b", 2).get());
                          linkTo(aside, p);
                      },
                      1, true},
        BaseEntryCase{
            "link that leads nowhere",
            [](const std::string& p, const std::string& aside) { linkTo(aside + "gone", p); }, 0,
            false},
        // Can never lead to a user's records.
        BaseEntryCase{"loop of links",
                      [](const std::string& p, const std::string&) { linkTo(p, p); }, 0, true},
        BaseEntryCase{"fifo",
                      [](const std::string& p, const std::string&) { mkfifo(p.c_str(), 0600); }, 0,
                      true},
        BaseEntryCase{"link to a fifo",
                      [](const std::string& p, const std::string& aside) {
                          // A plain blocking open of a fifo for reading waits for a writer. None
                          // ever comes here, so a reading that opened it that way would hang.
                          mkfifo((aside + "fifo").c_str(), 0600);
                          linkTo(aside + "fifo", p);
                      },
                      0, true},
        BaseEntryCase{"link to a file",
                      [](const std::string& p, const std::string& aside) {
                          svctest::writeText(aside + "file", "x");
                          linkTo(aside + "file", p);
                      },
                      0, true}),
    [](const ::testing::TestParamInfo<BaseEntryCase>& info) {
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

// A user's directory whose whole path is longer than PATH_MAX: there, and listed in the
// base, but it cannot be opened (even by root). Made and removed through descriptors.
class OverlongUserDirectory {
  public:
    explicit OverlongUserDirectory(const std::string& base) {
        // Names given relative to this descriptor stay short. The limit applies to the path handed
        // to a call, so the directory can be made here although its full path is too long to open.
        m_base = open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const std::string user(NAME_MAX - 5, 'u');
        // If the full path would still fit below PATH_MAX, the name stays empty, nothing is made
        // and made() returns false. The test checks that, so it cannot pass without the condition
        // it is about.
        m_name = base.size() + 1 + user.size() < PATH_MAX ? "" : user;
        if (m_base >= 0 && !m_name.empty() && mkdirat(m_base, m_name.c_str(), 0700) == 0) {
            const int file =
                openat(m_base, (m_name + "/0").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
            const auto record = makeRecord("deep", 3);
            // Counts as made only once a whole record is in place. Without a record there, a
            // reading that skipped the user would have missed nothing.
            m_made = file >= 0 && write(file, record.get(), sizeof(*record)) ==
                                      static_cast<ssize_t>(sizeof(*record));
            if (file >= 0) {
                close(file);
            }
        }
    }
    ~OverlongUserDirectory() {
        // The file goes first, because AT_REMOVEDIR works on an empty directory only.
        unlinkat(m_base, (m_name + "/0").c_str(), 0);
        unlinkat(m_base, m_name.c_str(), AT_REMOVEDIR);
        close(m_base);
    }
    // The destructor closes the descriptor and removes the directory, so a copy would do both
    // twice.
    OverlongUserDirectory(const OverlongUserDirectory&) = delete;
    OverlongUserDirectory& operator=(const OverlongUserDirectory&) = delete;

    bool made() const { return m_made; }

  private:
    int m_base = -1;
    std::string m_name;
    bool m_made = false;
};

// Below a base deep enough that a user's directory path passes PATH_MAX.
std::string deepBase(const svctest::TempDir& top) {
    std::string base = top.path();
    // Each step adds 201 characters. With Linux's limits of 4096 and 255 it stops at the first
    // length of 3840 or more, so from a short start the base has at most 4040. It can still be
    // opened itself, and a short user name such as alice still fits below it.
    while (base.size() + 1 + NAME_MAX < PATH_MAX) {
        base += "/" + std::string(200, 'd');
        mkdir(base.c_str(), 0700);
    }
    return base;
}

// A user's directory that cannot be opened leaves every reading of all users' records
// incomplete, the size query too: the sync must not take it for a user without records.
TEST(RecordBaseDirectory, AUserThatCannotBeOpenedLeavesTheReadingIncomplete) {
    svctest::TempDir top;
    const std::string base = deepBase(top);
    FingerRecordFiles files(base);
    ASSERT_EQ(files.storeFinger("alice", makeRecord("a", 1).get()), cosret::OK);
    // Declared after top, so it is destroyed first and cleans up while the base still exists.
    OverlongUserDirectory overlong(base);
    ASSERT_TRUE(overlong.made());

    size_t count = 0;
    bool complete = true;
    ASSERT_EQ(files.readAllFingers(nullptr, &count, &complete), cosret::OK);
    EXPECT_EQ(count, 1u);
    EXPECT_FALSE(complete);
    std::vector<_tr_store_data_ex> all(2);
    count = all.size();
    // Set again before the second call, which would otherwise start with the false left by the
    // size query.
    complete = true;
    ASSERT_EQ(files.readAllFingers(all.data(), &count, &complete), cosret::OK);
    EXPECT_EQ(count, 1u);
    EXPECT_STREQ(all[0].user_id, "alice");
    EXPECT_FALSE(complete);
}

// Only a base directory where nothing at all is holds no records: one that is there but
// cannot be listed (a store not mounted yet behind its link, a file) is not an empty one.
TEST(RecordBaseDirectory, ThatCannotBeListedIsAFailure) {
    svctest::TempDir base;
    size_t count = 0;
    EXPECT_EQ(FingerRecordFiles(base.file("none")).readAllFingers(nullptr, &count),
              cosret::FILE_NOT_FOUND);
    svctest::writeText(base.file("file"), "x");
    ASSERT_EQ(symlink(base.file("gone").c_str(), base.file("link").c_str()), 0);
    // For "link" and "link/tr560" opening the directory fails with ENOENT, just as for "none"
    // above. The error number alone therefore cannot tell a base that is absent from one that is
    // out of reach for now.
    for (const char* name : {"file", "link", "link/tr560"}) {
        EXPECT_EQ(FingerRecordFiles(base.file(name)).readAllFingers(nullptr, &count),
                  cosret::DEV_STORAGE_ERROR)
            << name;
    }
}

// The same for one user's directory: the per-user calls fail, and the reading of every
// user's records is incomplete.
TEST_F(FingerRecordFilesTest, AUserDirectoryThatCannotBeListedIsAFailure) {
    store("a", 1);
    ASSERT_EQ(symlink(m_base.file("gone").c_str(), m_base.file("bob").c_str()), 0);
    size_t count = 0;
    EXPECT_EQ(m_files.readFingers("bob", nullptr, &count), cosret::DEV_STORAGE_ERROR);
    // Nothing at all stands under carol's name, which is a different answer from bob's link that
    // leads nowhere.
    EXPECT_EQ(m_files.readFingers("carol", nullptr, &count), cosret::FILE_NOT_FOUND);
    // Storing must not create a directory at the far end of the link or put one in the link's
    // place.
    EXPECT_EQ(m_files.storeFinger("bob", makeRecord("b", 2).get()), cosret::DEV_STORAGE_ERROR);
    EXPECT_EQ(m_files.renameFinger("bob", "b", "c"), cosret::DEV_STORAGE_ERROR);
    EXPECT_TRUE(svctest::present(m_base.file("bob")));
}

// A base or a user's directory whose reading fails part-way (here: at once) is not
// one without records.
TEST_F(FingerRecordFilesTest, AReadingThatFailsIsAFailedListing) {
    store("a", 1);
    // The block runs in a child process, so the fault does not reach the other tests. Failed
    // expectations in the child would not be counted by the parent, so the checks are folded into
    // the exit code. _exit runs no destructors, which leaves m_base to the parent.
    EXPECT_EXIT(
        {
            size_t all = 0;
            size_t alice = 0;
            _exit(svctest::failDirectoryReads() &&
                          m_files.readAllFingers(nullptr, &all) == cosret::DEV_STORAGE_ERROR &&
                          m_files.readFingers("alice", nullptr, &alice) == cosret::DEV_STORAGE_ERROR
                      ? 0
                      : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

struct UnreadFileCase {
    const char* name;
    // Lays the fault in the calling process and returns false if that did not work.
    bool (*fail)();
};

void PrintTo(const UnreadFileCase& c, std::ostream* os) {
    *os << c.name;
}

class UnreadRecordFileTest : public FingerRecordFilesTest,
                             public ::testing::WithParamInterface<UnreadFileCase> {};

// The number of the first of these that does not hold once the fault is laid; 0 for none.
int firstThatDoesNotHold(std::initializer_list<bool> checks) {
    // Counts from 1 so that 0 can mean success: {true, true, false} gives 3. The list is evaluated
    // in full, from left to right, before the call, so a check that fails does not keep the later
    // ones from running.
    int number = 1;
    for (bool holds : checks) {
        if (!holds) {
            return number;
        }
        ++number;
    }
    return 0;
}

// A record file that is there but cannot be opened or read is not an entry that is not
// a record: the user's reading is incomplete, and what a walk looks for and does not find
// may be in it. The file stays as it was.
TEST_P(UnreadRecordFileTest, LeavesTheReadingIncomplete) {
    store("a", 1);
    // Read in the parent, where no fault is ever laid, so it can be compared after the child has
    // tried to rename and delete the record.
    const std::string before = readWhole(userDir() + "0");
    const auto a = makeRecord("a", 1);
    EXPECT_EXIT(
        {
            if (!GetParam().fail()) {
                // Lies outside the range of the seven checks below, so the exit code tells a fault
                // that could not be laid from a check that failed.
                _exit(100);
            }
            _tr_store_data record;
            std::vector<_tr_store_data> records(2);
            size_t count = records.size();
            bool complete = true;
            const COSAPI_RET read = m_files.readFingers("alice", records.data(), &count, &complete);
            std::vector<_tr_store_data_ex> all(2);
            size_t allCount = all.size();
            bool allComplete = true;
            const COSAPI_RET readAll = m_files.readAllFingers(all.data(), &allCount, &allComplete);
            bool found = true;
            _exit(firstThatDoesNotHold(
                {FingerRecordFiles::read_file((userDir() + "0").c_str(), &record) ==
                     cosret::DEV_STORAGE_ERROR,
                 read == cosret::OK && count == 0 && !complete,
                 readAll == cosret::OK && allCount == 0 && !allComplete,
                 m_files.hasFinger("alice", "a", &found) == cosret::DEV_STORAGE_ERROR && !found,
                 m_files.hasFinger("alice", "b", &found) == cosret::DEV_STORAGE_ERROR,
                 m_files.renameFinger("alice", "a", "b") == cosret::DEV_STORAGE_ERROR,
                 m_files.deleteFingers("alice", a.get(), 1) == cosret::DEV_STORAGE_ERROR}));
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(readWhole(userDir() + "0"), before);
}

// fail takes no arguments, so each lambda fixes the error number for its case. The names go to
// GoogleTest as they are and must therefore hold no spaces.
INSTANTIATE_TEST_SUITE_P(
    Faults, UnreadRecordFileTest,
    ::testing::Values(
        UnreadFileCase{"OpenFailsWithEIO", [] { return svctest::failFileOpens(EIO); }},
        UnreadFileCase{"OpenIsDenied", [] { return svctest::failFileOpens(EACCES); }},
        UnreadFileCase{"NoDescriptorIsLeft", [] { return svctest::failFileOpens(EMFILE); }},
        // The open's own EINVAL, not the one that says the file is of another kind.
        UnreadFileCase{"OpenFailsWithEINVAL", [] { return svctest::failFileOpens(EINVAL); }},
        UnreadFileCase{"ReadFailsWithEIO", [] { return svctest::failFileReads(); }},
        UnreadFileCase{"ReadAtTheEndFailsWithEIO", [] { return svctest::failOneByteReads(); }}),
    [](const ::testing::TestParamInfo<UnreadFileCase>& info) { return info.param.name; });

struct FreeIndexCase {
    // The lowest number that may be returned. Numbers in the list below it play no part.
    size_t start;
    // The numbers already taken, in ascending order in each case of the table.
    std::vector<size_t> numbers;
    size_t expected;
};

void PrintTo(const FreeIndexCase& c, std::ostream* os) {
    *os << "from " << c.start << " over " << c.numbers.size();
}

class FindFreeIndexTest : public ::testing::TestWithParam<FreeIndexCase> {};

TEST_P(FindFreeIndexTest, FindsLowestFreeNumber) {
    // No case expects this value, so a call that returns OK without writing a result is caught.
    size_t result = 12345;
    EXPECT_EQ(FingerRecordFiles::findFreeIndex(GetParam().start, GetParam().numbers.data(),
                                               GetParam().numbers.size(), &result),
              cosret::OK);
    EXPECT_EQ(result, GetParam().expected);
}

// From 5 over {0, 5, 6, 9}, the 0 lies below the start, 5 and 6 are taken, and 7 is the first free
// one. A list without gaps gives the number after its last: {0, 1, 2} gives 3.
INSTANTIATE_TEST_SUITE_P(Table, FindFreeIndexTest,
                         ::testing::Values(FreeIndexCase{0, {}, 0}, FreeIndexCase{0, {0, 1, 3}, 2},
                                           FreeIndexCase{0, {1, 2}, 0},
                                           FreeIndexCase{0, {0, 1, 2}, 3},
                                           FreeIndexCase{5, {0, 5, 6, 9}, 7},
                                           FreeIndexCase{5, {0, 1}, 5}));

TEST(FindFreeIndexArguments, RefusesMissingPointers) {
    size_t result = 0;
    // A null list is refused only together with a count above 0. With a count of 0 it must pass,
    // since the data() of an empty vector may be null. The result pointer is needed in either
    // case.
    EXPECT_EQ(FingerRecordFiles::findFreeIndex(0, nullptr, 1, &result), cosret::ARGUMENTBAD);
    EXPECT_EQ(FingerRecordFiles::findFreeIndex(0, nullptr, 0, nullptr), cosret::ARGUMENTBAD);
    EXPECT_EQ(FingerRecordFiles::findFreeIndex(3, nullptr, 0, &result), cosret::OK);
    EXPECT_EQ(result, 3u);
}

TEST(RecordFileName, DigitsOnly) {
    EXPECT_EQ(FingerRecordFiles::validateRecordFileName("0123"), cosret::OK);
    // An empty name is accepted, so OK does not mean that the name holds a number. Leading zeros
    // are fine too, but a sign is not.
    EXPECT_EQ(FingerRecordFiles::validateRecordFileName(""), cosret::OK);
    EXPECT_EQ(FingerRecordFiles::validateRecordFileName("12a"), cosret::IN_DATA_INVALID);
    EXPECT_EQ(FingerRecordFiles::validateRecordFileName("-1"), cosret::IN_DATA_INVALID);
    EXPECT_EQ(FingerRecordFiles::validateRecordFileName(nullptr), cosret::ARGUMENTBAD);
}

}  // namespace
