/*
 * Checks how LocalStorage_MOH keeps fingerprint templates in files, one for a slot, by calling it
 * and then looking at the bytes on disk. A record is a 292-byte header followed by the template;
 * little-endian fields give the version at byte 0, the data length at 216 and the template length
 * at 284, with the data itself from 220. Version-2 files leave the first four bytes plain and hold
 * the rest as padded SM4. The fixture's helpers turn such a file into its plain record and back,
 * which lets tests plant malformed files as well as inspect good ones.
 */
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "COSAPI/fpmodule/LocalStorage_MOH.h"
#include "tests/unit/fpmodule/HostStorageTestSupport.h"

namespace {

using namespace storagetest;

using Record = MOHRecordPtr;

_COSAPI_FPRecord templateSlot(uint64_t index) {
    _COSAPI_FPRecord record{};
    record.type = COSAPI_FPRECORD_INDEX;
    record.index = index;
    return record;
}

// The store directory is named here but not made. The first write creates it, so a test that
// plants a file before any write calls mkdirs itself.
class MOHRecordFilesTest : public ::testing::Test {
  protected:
    std::string base() const { return dir.path() + "/store/"; }
    std::string fileOf(const char* name) const { return base() + name; }

    Record newRecord(const Bytes& templ) const {
        MOHRecord* made = nullptr;
        EXPECT_EQ(LocalStorage_MOH::initMOHRecord(templ.data(), templ.size(), &made), cosret::OK);
        return Record(made);
    }
    // A failed ASSERT_EQ leaves only this helper; the calling test still goes on. The temporary
    // record lives until writeRecord has returned.
    void store(uint64_t index, const Bytes& templ) {
        ASSERT_EQ(storage.writeRecord(index, newRecord(templ).get()), cosret::OK);
    }
    // The plain record of a version-2 file.
    Bytes plainRecord(const char* name) const {
        // The file must hold at least four bytes, or the iterators below run past its end. The
        // version word goes back in front after deciphering, so offsets into the result are record
        // offsets, such as 284 for the template length.
        const Bytes file = fileBytes(fileOf(name));
        Bytes body(file.begin() + 4, file.end());
        Bytes plain = sm4(LocalStorage_MOH::m_cryptKey, LocalStorage_MOH::m_iv, body, false);
        plain.insert(plain.begin(), file.begin(), file.begin() + 4);
        return plain;
    }
    Bytes encipheredFile(const Bytes& record) const {
        Bytes body(record.begin() + 4, record.end());
        Bytes file(record.begin(), record.begin() + 4);
        const Bytes cipher = sm4(LocalStorage_MOH::m_cryptKey, LocalStorage_MOH::m_iv, body, true);
        file.insert(file.end(), cipher.begin(), cipher.end());
        return file;
    }

    TempDir dir;
    // Must stay declared after dir: members are initialised in order, and the path comes from dir.
    LocalStorage_MOH storage{(dir.path() + "/store/").c_str()};
};

// Eight digits are a minimum width: 7 is padded to 00000007, while 123456789 keeps all nine. The
// reported length counts the terminating null.
TEST_F(MOHRecordFilesTest, SlotPathsAreEightDigitNames) {
    char path[2048];
    unsigned long length = sizeof(path);
    ASSERT_EQ(storage.getRecordFilePath(7, path, &length), cosret::OK);
    EXPECT_EQ(std::string(path), fileOf("00000007"));
    EXPECT_EQ(length, fileOf("00000007").size() + 1);
    length = sizeof(path);
    ASSERT_EQ(storage.getRecordFilePath(123456789, path, &length), cosret::OK);
    EXPECT_EQ(std::string(path), fileOf("123456789"));

    // A null path asks for the size alone. One byte less than that is refused, and length stays as
    // the caller set it instead of being raised to the size needed.
    unsigned long needed = 0;
    ASSERT_EQ(storage.getRecordFilePath(7, nullptr, &needed), cosret::OK);
    length = needed - 1;
    EXPECT_EQ(storage.getRecordFilePath(7, path, &length), cosret::BUFFER_TOO_SMALL);
    EXPECT_EQ(length, needed - 1);

    _COSAPI_FPRecord data{};
    data.type = COSAPI_FPRECORD_DATA;
    EXPECT_EQ(storage.getRecordFilePath(&data, path, &length), cosret::ARGUMENTBAD);
}

// With 1000 template bytes the record is 1292 long. The first 4 stay plain and the other 1288 are
// padded to 1296, the next multiple of 16, which makes a file of 1300.
TEST_F(MOHRecordFilesTest, RecordFilesHoldTheVersionInPlainAndTheEnciphered) {
    const Bytes templ = storedPattern(1000);
    store(3, templ);
    const Bytes file = fileBytes(fileOf("00000003"));
    ASSERT_EQ(file.size(), 1300u);
    EXPECT_EQ(le(file, 0, 4), 2u);
    EXPECT_EQ(svctest::permissions(fileOf("00000003")), 0600u);
    EXPECT_EQ(svctest::permissions(base()), 0700u);

    const Bytes plain = plainRecord("00000003");
    ASSERT_EQ(plain.size(), 1292u);
    // A fresh record is zero apart from its version, template length and template. 1000 is 0x3E8,
    // so byte 284 holds 0xE8 and byte 285 holds 3.
    EXPECT_EQ(plain, [&] {
        Bytes expected(292, 0);
        expected[0] = 2;
        expected[284] = 1000 & 0xFF;
        expected[285] = 1000 >> 8;
        expected.insert(expected.end(), templ.begin(), templ.end());
        return expected;
    }());

    // The body of 292 + 16 - 4 = 304 bytes is already a multiple of 16, so a whole block of
    // padding follows: 4 + 304 + 16 = 324.
    store(4, storedPattern(16));
    EXPECT_EQ(fileBytes(fileOf("00000004")).size(), 324u);
}

TEST_F(MOHRecordFilesTest, RecordsReadBackAsWritten) {
    const Bytes templ = storedPattern(333, 5);
    store(9, templ);
    MOHRecord* read = nullptr;
    ASSERT_EQ(storage.readRecord(uint64_t{9}, &read), cosret::OK);
    Record owned(read);
    EXPECT_EQ(read->version, 2u);
    EXPECT_EQ(read->dataLength, 0u);
    ASSERT_EQ(read->templateLength(), templ.size());
    EXPECT_EQ(Bytes(read->templateData(), read->templateData() + templ.size()), templ);
    EXPECT_EQ(storage.readRecord(uint64_t{10}, &read), cosret::FILE_NOT_FOUND);
}

TEST_F(MOHRecordFilesTest, AnUpdatedTemplateKeepsTheHeaderAndReplacesTheFileWhole) {
    Record first = newRecord(storedPattern(40));
    first->dataLength = 3;
    std::memcpy(first->data, "abc", 3);
    ASSERT_EQ(storage.writeRecord(1, first.get()), cosret::OK);

    const Bytes learned = storedPattern(56, 9);
    MOHRecord* copy = nullptr;
    ASSERT_EQ(LocalStorage_MOH::copyMOHRecord(first.get(), learned.data(), learned.size(), &copy),
              cosret::OK);
    Record updated(copy);
    ASSERT_EQ(storage.writeRecord(1, updated.get()), cosret::OK);
    // A single name in the directory shows that the second write left no temporary file beside the
    // slot.
    EXPECT_EQ(svctest::entries(base()), std::vector<std::string>{"00000001"});

    const Bytes plain = plainRecord("00000001");
    ASSERT_EQ(plain.size(), 292u + 56);
    EXPECT_EQ(le(plain, 216, 4), 3u);
    EXPECT_EQ(Bytes(plain.begin() + 220, plain.begin() + 223), (Bytes{'a', 'b', 'c'}));
    EXPECT_EQ(le(plain, 284, 8), 56u);
    EXPECT_EQ(Bytes(plain.begin() + 292, plain.end()), learned);
}

TEST_F(MOHRecordFilesTest, RecordsOfAnotherVersionAreKeptInPlain) {
    // Version 1 is neither deciphered on reading nor enciphered on writing, so slot 5 must end up
    // with these same 300 bytes and no padding.
    Bytes record(292 + 8, 0);
    record[0] = 1;
    record[284] = 8;
    ASSERT_EQ(LocalStorage::mkdirs(base().c_str()), cosret::OK);
    writeBytes(fileOf("00000002"), record);
    MOHRecord* read = nullptr;
    ASSERT_EQ(storage.readRecord(uint64_t{2}, &read), cosret::OK);
    Record owned(read);
    EXPECT_EQ(read->version, 1u);
    EXPECT_EQ(read->templateLength(), 8u);
    ASSERT_EQ(storage.writeRecord(5, read), cosret::OK);
    EXPECT_EQ(fileBytes(fileOf("00000005")), record);
}

// Files whose header fields promise more than they hold are refused.
TEST_F(MOHRecordFilesTest, FilesThatDoNotHoldTheirLengthsAreRefused) {
    Bytes good(292 + 20, 0);
    good[0] = 2;
    good[284] = 20;
    Bytes longTemplate = good;
    longTemplate[284] = 21;
    Bytes hugeTemplate = good;
    // Byte 291 is the top byte of the 64-bit template length, so the field now reads 2^63 + 20.
    hugeTemplate[291] = 0x80;
    Bytes longData = good;
    longData[216] = 65;
    Bytes shortPlain(291, 0);
    shortPlain[0] = 1;
    // One byte short of a header: 4 + 287 = 291. Padding brings the body to 288 and the file to
    // 292, so the file size alone looks sufficient and the shortfall shows only after deciphering.
    // The version can be set afterwards because that word is plain.
    Bytes shortBody = encipheredFile(Bytes(4 + 287, 0));
    shortBody[0] = 2;
    Bytes badPadding = encipheredFile(good);
    badPadding.back() ^= 0x5A;
    struct Case {
        const char* what;
        Bytes file;
        COSAPI_RET expected;
    };
    // The code tells how a file failed: lengths that do not hold give IN_DATA_INVALID, a version
    // word with nothing behind it to decipher gives ARGUMENTBAD, and a body that does not decipher
    // gives CRYPTO_FAIL.
    const Case cases[] = {
        {"well formed", encipheredFile(good), cosret::OK},
        {"three bytes", Bytes{2, 0, 0}, cosret::IN_DATA_INVALID},
        {"version word only", Bytes{2, 0, 0, 0}, cosret::ARGUMENTBAD},
        {"template past the end", encipheredFile(longTemplate), cosret::IN_DATA_INVALID},
        {"template length beyond any file", encipheredFile(hugeTemplate), cosret::IN_DATA_INVALID},
        {"data length above 64", encipheredFile(longData), cosret::IN_DATA_INVALID},
        {"plain record under its header", shortPlain, cosret::IN_DATA_INVALID},
        {"body under the header", shortBody, cosret::IN_DATA_INVALID},
        {"bad padding", badPadding, cosret::CRYPTO_FAIL},
        // Larger than any record made here: refused before it is read.
        {"past the largest record", Bytes(292 + 0x46000 + 17, 0), cosret::IN_DATA_INVALID},
    };
    ASSERT_EQ(LocalStorage::mkdirs(base().c_str()), cosret::OK);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(fileOf("00000001"), c.file);
        MOHRecord* read = nullptr;
        EXPECT_EQ(storage.readRecord(uint64_t{1}, &read), c.expected);
        LocalStorage_MOH::freeMOHRecord(read);
    }
}

TEST(MOHRecordNameTest, OnlyEightDigitNamesAreRecords) {
    struct Case {
        const char* name;
        COSAPI_RET expected;
    };
    const Case cases[] = {{"00000001", cosret::OK},
                          {"99999999", cosret::OK},
                          {"0000001", cosret::IN_DATA_INVALID},
                          {"0000000a", cosret::IN_DATA_INVALID},
                          {"000000011", cosret::IN_DATA_INVALID},
                          {".0000001", cosret::IN_DATA_INVALID},
                          {nullptr, cosret::ARGUMENTBAD}};
    for (const Case& c : cases) {
        EXPECT_EQ(LocalStorage_MOH::checkRecordFileName(c.name), c.expected)
            << (c.name ? c.name : "null");
    }
}

TEST_F(MOHRecordFilesTest, ListingCountsRecordNamesAndSortsTheSlots) {
    unsigned long count = 5;
    ASSERT_EQ(storage.getRecordList(nullptr, &count), cosret::OK);
    EXPECT_EQ(count, 0u);

    store(12, storedPattern(16));
    store(3, storedPattern(16));
    store(123456789, storedPattern(16));
    // A directory with an eight-digit name is listed as slot 1: the name decides, not the kind of
    // entry. The nine-digit file of slot 123456789 is left out for the same reason.
    ASSERT_EQ(LocalStorage::mkdirs(fileOf("00000001/").c_str()), cosret::OK);
    svctest::writeText(fileOf("0000001"), "x");
    svctest::writeText(fileOf("0000000a"), "x");

    ASSERT_EQ(storage.getRecordList(nullptr, &count), cosret::OK);
    EXPECT_EQ(count, 3u);
    std::vector<_COSAPI_FPRecord> records(3);
    // Room for two of three slots: the call fails but raises count to 3, which then serves as the
    // capacity for the next call.
    count = 2;
    EXPECT_EQ(storage.getRecordList(records.data(), &count), cosret::BUFFER_TOO_SMALL);
    EXPECT_EQ(count, 3u);
    ASSERT_EQ(storage.getRecordList(records.data(), &count), cosret::OK);
    ASSERT_EQ(count, 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(records[i].type, COSAPI_FPRECORD_INDEX);
        EXPECT_EQ(records[i].index, (std::vector<uint64_t>{1, 3, 12}[i]));
    }
}

// Only a store where nothing at all is, not even a link, is an empty one: a store not
// mounted yet behind its link, or one whose reading fails, lists no slots at all.
TEST_F(MOHRecordFilesTest, AStoreThatCannotBeListedIsAFailure) {
    svctest::TempDir other;
    // The target "gone" is never created, so its link dangles, while "file" is a regular file.
    // Both must fail and not pass for an empty store.
    for (const char* target : {"gone", "file"}) {
        svctest::writeText(other.file("file"), "x");
        LocalStorage_MOH linked((other.file("store") + "/").c_str());
        ASSERT_EQ(symlink(other.file(target).c_str(), other.file("store").c_str()), 0);
        unsigned long count = 0;
        EXPECT_EQ(linked.getRecordList(nullptr, &count), cosret::DEV_STORAGE_ERROR) << target;
        ASSERT_EQ(unlink(other.file("store").c_str()), 0);
    }
    // EXPECT_EXIT runs its block in a child process, so the directory reads made to fail there
    // still work in the parent and in later tests. Status 1 covers both a failure that could not
    // be set up and a wrong result.
    store(3, storedPattern(16));
    EXPECT_EXIT(
        {
            unsigned long count = 0;
            _exit(svctest::failDirectoryReads() &&
                          storage.getRecordList(nullptr, &count) == cosret::DEV_STORAGE_ERROR
                      ? 0
                      : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(MOHRecordFilesTest, DataEntriesReceiveTheDataOfTheirSlot) {
    Record record = newRecord(storedPattern(16));
    record->dataLength = 5;
    std::memcpy(record->data, "hello", 5);
    ASSERT_EQ(storage.writeRecord(4, record.get()), cosret::OK);

    unsigned char buffer[64] = {};
    _COSAPI_FPRecord entry{};
    entry.type = COSAPI_FPRECORD_DATA;
    entry.data = buffer;
    entry.length = sizeof(buffer);
    unsigned long count = 1;
    ASSERT_EQ(storage.getRecordList(&entry, &count), cosret::OK);
    EXPECT_EQ(entry.type, COSAPI_FPRECORD_DATA);
    EXPECT_EQ(entry.length, 5u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer)), "hello");

    // These six bytes start with a version word other than 2, so they are taken as a plain record,
    // far shorter than its header.
    svctest::writeText(fileOf("00000004"), "broken");
    count = 1;
    EXPECT_EQ(storage.getRecordList(&entry, &count), cosret::IN_DATA_INVALID);
    EXPECT_EQ(count, 1u);
}

// A data entry whose buffer is shorter than its slot's data is refused, and nothing is
// written past the buffer.
TEST_F(MOHRecordFilesTest, DataEntriesTooShortForTheirSlotAreRefused) {
    Record record = newRecord(storedPattern(16));
    record->dataLength = LocalStorage_MOH::kMaxDataLength;
    std::memset(record->data, 0x5A, LocalStorage_MOH::kMaxDataLength);
    ASSERT_EQ(storage.writeRecord(4, record.get()), cosret::OK);

    const unsigned char two[2] = {0x01, 0x02};
    _COSAPI_FPRecord entry;
    ASSERT_EQ(COSAPI_InitFPRecord(&entry), cosret::OK);
    ASSERT_EQ(COSAPI_InitFPRecord_Data(&entry, two, sizeof(two)), cosret::OK);
    unsigned long count = 1;
    EXPECT_EQ(storage.getRecordList(&entry, &count), cosret::BUFFER_TOO_SMALL);
    EXPECT_EQ(count, 1u);
    // The entry's length is not raised to the 64 bytes needed, unlike count when a listing has too
    // little room.
    EXPECT_EQ(entry.length, sizeof(two));
    EXPECT_EQ(Bytes(entry.data, entry.data + sizeof(two)), Bytes(two, two + sizeof(two)));
    COSAPI_FreeFPRecord(&entry);
}

// removeRecord deletes the slot's file and, once no record is left, the store directory too; the
// next write makes it again.
TEST_F(MOHRecordFilesTest, RemovingTheLastRecordRemovesTheDirectory) {
    store(1, storedPattern(16));
    store(2, storedPattern(16));
    const _COSAPI_FPRecord first = templateSlot(1);
    const _COSAPI_FPRecord second = templateSlot(2);
    ASSERT_EQ(storage.removeRecord(&first), cosret::OK);
    EXPECT_EQ(svctest::entries(base()), std::vector<std::string>{"00000002"});
    ASSERT_EQ(storage.removeRecord(&second), cosret::OK);
    EXPECT_FALSE(svctest::exists(base()));

    store(2, storedPattern(16));
    EXPECT_TRUE(svctest::exists(fileOf("00000002")));
    // A file that is not named like a record does not keep the directory: it goes along with the
    // last slot.
    svctest::writeText(fileOf("notes"), "x");
    ASSERT_EQ(storage.removeRecord(&second), cosret::OK);
    EXPECT_FALSE(svctest::exists(base()));
    // A missing slot is removed already; the empty store still goes.
    ASSERT_EQ(LocalStorage::mkdirs(base().c_str()), cosret::OK);
    EXPECT_EQ(storage.removeRecord(&first), cosret::OK);
    EXPECT_FALSE(svctest::exists(base()));

    _COSAPI_FPRecord data{};
    data.type = COSAPI_FPRECORD_DATA;
    EXPECT_EQ(storage.removeRecord(&data), cosret::ARGUMENTBAD);
    EXPECT_EQ(storage.removeRecord(nullptr), cosret::ARGUMENTBAD);
}

}  // namespace
