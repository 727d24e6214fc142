/*
 * Checks what the record store refuses and what is on disk afterwards. The user id and finger name
 * tests call the store inside a temporary directory, then compare the directory listing or a
 * file's raw bytes, because a refused call must also leave the files as they were. The last tests
 * call the static file functions directly on missing, oversized, short and damaged files, and on
 * directory paths.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "service/FingerRecordFiles.h"
#include "unit/service/service_test_files.h"

namespace {

using Names = std::vector<std::string>;

// The record is value-initialised, so a name shorter than the field is followed by zero bytes. A
// name of 512 bytes fills the field and leaves no terminator, which one test below relies on.
std::unique_ptr<_tr_store_data> namedRecord(const std::string& finger) {
    std::unique_ptr<_tr_store_data> record(new _tr_store_data());
    std::memcpy(record->finger_name, finger.data(),
                std::min(finger.size(), sizeof(record->finger_name)));
    record->record_type = 1;
    record->data_length = 4;
    return record;
}

class BadUserIdTest : public ::testing::TestWithParam<std::string> {
  protected:
    // Must stay before m_files, whose initialiser reads its path. The store's root lies one level
    // down, so an id like "../escape" would show up in the listing of m_base.
    svctest::TempDir m_base;
    FingerRecordFiles m_files{m_base.path() + "/records"};
};

TEST_P(BadUserIdTest, RefusedByEveryOperationWithNothingWritten) {
    const std::string& id = GetParam();
    const auto record = namedRecord("thumb");
    size_t count = 1;
    std::string directory;
    EXPECT_FALSE(FingerRecordFiles::isValidUserId(id));
    EXPECT_EQ(m_files.userDirectory(id, &directory), cosret::ARGUMENTBAD);
    EXPECT_EQ(m_files.storeFinger(id, record.get()), cosret::ARGUMENTBAD);
    EXPECT_EQ(m_files.readFingers(id, nullptr, &count), cosret::ARGUMENTBAD);
    EXPECT_EQ(m_files.deleteFingers(id, record.get(), 1), cosret::ARGUMENTBAD);
    EXPECT_EQ(m_files.renameFinger(id, "thumb", "index"), cosret::ARGUMENTBAD);
    EXPECT_EQ(m_files.reorderFinger(id), cosret::ARGUMENTBAD);
    // An empty listing also means that no refused call created the "records" directory itself.
    EXPECT_EQ(svctest::entries(m_base.path()), Names());
}

// The id of 256 bytes is one over the limit. The explicit length 6 keeps the zero byte inside
// "ali\0ce"; without it the string would end at "ali".
INSTANTIATE_TEST_SUITE_P(Table, BadUserIdTest,
                         ::testing::Values("", ".", "..", ".bob", "...", "../escape", "a/b", "/abs",
                                           std::string(256, 'u'), std::string("ali\0ce", 6),
                                           "enroll", "verify"));

TEST(UserIdLimit, LongestAcceptedIdIs255Bytes) {
    svctest::TempDir base;
    FingerRecordFiles files(base.path());
    const std::string id(255, 'u');
    EXPECT_TRUE(FingerRecordFiles::isValidUserId(id));
    // A dot at the end is accepted, while ".bob" in the table above is refused.
    EXPECT_TRUE(FingerRecordFiles::isValidUserId("bob."));
    EXPECT_EQ(files.storeFinger(id, namedRecord("thumb").get()), cosret::OK);
    EXPECT_TRUE(svctest::exists(base.file(id + "/0")));
}

class FingerNameLimitTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(m_files.storeFinger("alice", namedRecord("thumb").get()), cosret::OK);
        // The raw bytes are kept so that a change anywhere in the record shows, not just one in
        // the name.
        m_before = svctest::readWhole(m_base.file("alice/0"));
    }
    svctest::TempDir m_base;
    FingerRecordFiles m_files{m_base.path()};
    std::string m_before;
};

TEST_F(FingerNameLimitTest, RenameToOverLongNameIsRefused) {
    const std::string tooLong(512, 'n');
    EXPECT_EQ(m_files.renameFinger("alice", "thumb", tooLong.c_str()), cosret::ARGUMENTBAD);
    EXPECT_EQ(svctest::readWhole(m_base.file("alice/0")), m_before);

    // 511 characters and the terminator exactly fill the 512-byte field. The finger is still found
    // as "thumb" because the refused rename left the file alone.
    const std::string longest(511, 'n');
    EXPECT_EQ(m_files.renameFinger("alice", "thumb", longest.c_str()), cosret::OK);
    const std::string after = svctest::readWhole(m_base.file("alice/0"));
    // The name field takes up bytes 36 to 547 of the file.
    EXPECT_EQ(after.substr(36, 512), longest + std::string(1, '\0'));
}

TEST_F(FingerNameLimitTest, RecordWithoutNameTerminatorIsNotStored) {
    auto record = namedRecord(std::string(512, 'n'));
    EXPECT_EQ(m_files.storeFinger("alice", record.get()), cosret::ARGUMENTBAD);
    EXPECT_EQ(svctest::entries(m_base.file("alice")), Names({"0"}));
}

TEST_F(FingerNameLimitTest, EmptyNamesAreRefused) {
    EXPECT_EQ(m_files.renameFinger("alice", "", "x"), cosret::ARGUMENTBAD);
    EXPECT_EQ(m_files.renameFinger("alice", "thumb", ""), cosret::ARGUMENTBAD);
    EXPECT_EQ(m_files.renameFinger("alice", nullptr, "x"), cosret::ARGUMENTBAD);
    EXPECT_EQ(svctest::readWhole(m_base.file("alice/0")), m_before);
}

TEST_F(FingerNameLimitTest, FailedRewriteKeepsOldFile) {
    {
        svctest::FileSizeLimit full(1000);
        EXPECT_EQ(m_files.renameFinger("alice", "thumb", "index"), cosret::UNKOWN);
        EXPECT_EQ(m_files.storeFinger("alice", namedRecord("ring").get()), cosret::UNKOWN);
    }
    // Neither failed write may touch slot 0, and the listing shows that no partial or temporary
    // file stays behind.
    EXPECT_EQ(svctest::readWhole(m_base.file("alice/0")), m_before);
    EXPECT_EQ(svctest::entries(m_base.file("alice")), Names({"0"}));
}

TEST(RecordFileIo, WriteIntoMissingDirectoryFails) {
    svctest::TempDir base;
    const auto record = namedRecord("thumb");
    // The parent directory is not created on the way; it has to exist before the write.
    EXPECT_EQ(FingerRecordFiles::write_file(base.file("none/0").c_str(), record.get()),
              cosret::FILE_NOT_FOUND);
    EXPECT_EQ(FingerRecordFiles::write_file(nullptr, record.get()), cosret::ARGUMENTBAD);
}

TEST(RecordFileIo, ReadRefusesFileLongerThanRecord) {
    svctest::TempDir base;
    svctest::writeText(base.file("0"), std::string(31274, 'x'));
    _tr_store_data record;
    EXPECT_EQ(FingerRecordFiles::read_file(base.file("0").c_str(), &record),
              cosret::IN_DATA_INVALID);
    // A file shorter than the record is accepted and the rest reads as zero: the byte after the
    // five letters ends the string, and record_type is 0.
    svctest::writeText(base.file("1"), "short");
    EXPECT_EQ(FingerRecordFiles::read_file(base.file("1").c_str(), &record), cosret::OK);
    EXPECT_STREQ(reinterpret_cast<const char*>(&record), "short");
    EXPECT_EQ(record.record_type, 0);
    EXPECT_EQ(FingerRecordFiles::read_file(base.file("2").c_str(), &record),
              cosret::FILE_NOT_FOUND);
}

// Other kinds of file are not read, and a pipe without a writer holds nothing up.
TEST(RecordFileIo, ReadRefusesWhatIsNotARegularFile) {
    svctest::TempDir base;
    for (const svctest::OddEntry& kind : svctest::oddEntries()) {
        const std::string path = base.file(kind.name);
        kind.make(path);
        _tr_store_data record;
        EXPECT_NE(FingerRecordFiles::read_file(path.c_str(), &record), cosret::OK) << kind.name;
    }
}

// Reading such a file succeeds, with the last of the 512 name bytes turned into the terminator, so
// the length is 511. Storing a record with the same name is refused instead.
TEST(RecordFileIo, NameWithoutTerminatorEndsInsideItsField) {
    svctest::TempDir base;
    _tr_store_data damaged{};
    std::memset(damaged.finger_name, 'n', sizeof(damaged.finger_name));
    damaged.record_type = 2;
    damaged.data_length = sizeof(damaged.data);
    std::memset(damaged.data, 'd', sizeof(damaged.data));
    svctest::writeText(base.file("0"),
                       std::string(reinterpret_cast<const char*>(&damaged), sizeof(damaged)));
    _tr_store_data record;
    ASSERT_EQ(FingerRecordFiles::read_file(base.file("0").c_str(), &record), cosret::OK);
    EXPECT_EQ(std::strlen(record.finger_name), sizeof(record.finger_name) - 1);
}

TEST(RecordFileIo, MkdirsCreatesEveryLevel) {
    svctest::TempDir base;
    EXPECT_EQ(FingerRecordFiles::mkdirs(base.file("a/b/c/").c_str()), cosret::OK);
    EXPECT_TRUE(svctest::exists(base.file("a/b/c")));
    // A directory that already exists is no error, so the call can be repeated. A path that leads
    // through a regular file fails.
    EXPECT_EQ(FingerRecordFiles::mkdirs(base.file("a/b/c").c_str()), cosret::OK);
    EXPECT_EQ(FingerRecordFiles::mkdirs(""), cosret::OK);
    EXPECT_EQ(FingerRecordFiles::mkdirs(nullptr), cosret::ARGUMENTBAD);
    svctest::writeText(base.file("file"), "x");
    EXPECT_EQ(FingerRecordFiles::mkdirs(base.file("file/sub").c_str()), cosret::FILE_NOT_FOUND);
}

}  // namespace
