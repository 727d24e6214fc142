/*
 * Tests DiskAPI_VexoDisk by locking, unlocking and listing partitions, first against sectors laid
 * out by hand and then against an emulated disk. The scripted disk maps a command block to the
 * sector it answers with; a test sets a reply, calls the API, and compares the blocks read and the
 * sectors written. One partition reply can be fetched through three calls, which differ in the
 * fields they keep and the number of entries they take. Reads and writes pile up across calls, so
 * the loop that counts them empties both logs first.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "COSAPI/disk/DiskAPI_VexoDisk.h"
#include "tests/unit/disk/DiskApiTestSupport.h"

namespace {

using disktest::Bytes;
using disktest::DiskApiTest;
using disktest::hex;
using disktest::kLockCdb;
using disktest::Phase;
using disktest::sectorWith;
using disktest::ToHex;

const Bytes kVexoPartitionCdb = hex("3C040200000000000100000000004F00");
const Bytes kStatusCdb = hex("3C040500000001000100000000004F00");

// The parser is reset after the base constructor has run, which gives an object with a transport
// but no parser. That isolates the second of the three checks in the order the first test expects.
class ParserLessVexoDisk : public DiskAPI_VexoDisk {
  public:
    explicit ParserLessVexoDisk(BaseAPIEx_Vexo* transport) : DiskAPI_VexoDisk(transport) {
        m_link.m_recvParser.reset();
    }
};

// A Vexo partition entry: start, count and attribute big-endian, then 16 bytes.
Bytes entry(const char* start, const char* count, const char* attribute, unsigned char fill) {
    // Three 4-byte words and sixteen more bytes make an entry of 28 bytes. The sixteen count up
    // from fill, so 0xB0 gives B0 to BF and a shifted or shortened copy shows.
    Bytes bytes = hex(start);
    for (const char* word : {count, attribute}) {
        const Bytes more = hex(word);
        bytes.insert(bytes.end(), more.begin(), more.end());
    }
    for (unsigned char i = 0; i < 16; ++i) {
        bytes.push_back(static_cast<unsigned char>(fill + i));
    }
    return bytes;
}

// A partition sector of `n` entries from `entries` (the rest zero), `length` bytes long.
Bytes partitionSector(unsigned char n, const std::vector<Bytes>& entries, size_t length = 512) {
    // The buffer has at least 512 bytes even for a short reply, so entries are copied within
    // bounds before the resize cuts it to length. The count n is stored as given, whatever entries
    // holds, which lets a test claim 255 entries over zeros.
    Bytes sector(std::max<size_t>(length, 512), 0x00);
    sector[7] = n;
    size_t at = 8;
    for (const Bytes& e : entries) {
        std::copy(e.begin(), e.end(), sector.begin() + static_cast<ptrdiff_t>(at));
        at += e.size();
    }
    sector.resize(length);
    return sector;
}

// A Vexo disk whose every bare sector travels under the Vexo key.
class VexoVolumeTest : public DiskApiTest {
  protected:
    VexoVolumeTest() : DiskApiTest(disktest::kVexoKey) {
        disk->keyed = [](const Bytes&) { return true; };
        // The Vexo records report the first attribute whole, as 0x14, while the _COSAPI_LunInfo
        // records reduce the three attributes to 4, 0 and 8. Changing these values affects several
        // tests below.
        disk->sectors[kVexoPartitionCdb] =
            partitionSector(3, {entry("00000800", "00010000", "00000014", 0xA0),
                                entry("12345678", "FEDCBA98", "00000003", 0xB0),
                                entry("80000000", "00000001", "00000008", 0xC0)});
    }
    std::vector<Phase> reads() const { return disktest::barePhases(*link, devdir::BULK_READ); }

    BaseAPIEx_Vexo transport;
    DiskAPI_VexoDisk vexo{&transport};
};

TEST(VexoVolumeChecks, TransportThenParserThenArguments) {
    _COSAPI_LunInfo luns[4] = {};
    _VexoUSBDevLunInfo records[4] = {};
    _VexoUSBDevLunInfoAll all{};
    unsigned long count = 4;
    unsigned char locked = 0;
    unsigned char buffer[512];

    DiskAPI_VexoDisk none(nullptr);
    // The null device, context and results would be bad arguments too, yet the missing transport
    // is what gets reported, so it has to be checked before them.
    EXPECT_EQ(none.lockDisk(nullptr, nullptr, 1), cosret::BASEAPI_INVALID);
    EXPECT_EQ(none.unlockDisk(nullptr, nullptr, 1), cosret::BASEAPI_INVALID);
    EXPECT_EQ(none.getPartitionInfo(nullptr, nullptr, luns, nullptr), cosret::BASEAPI_INVALID);
    EXPECT_EQ(none.getPartitionInfo(nullptr, nullptr, records, nullptr), cosret::BASEAPI_INVALID);
    EXPECT_EQ(none.getAllPartitionInfo(nullptr, nullptr, nullptr), cosret::BASEAPI_INVALID);

    BaseAPIEx_Vexo transport;
    ParserLessVexoDisk noParser(&transport);
    EXPECT_EQ(noParser.lockDisk(nullptr, nullptr, 1), cosret::RECVPARSER_INVALID);
    EXPECT_EQ(noParser.unlockDisk(nullptr, nullptr, 1), cosret::RECVPARSER_INVALID);
    EXPECT_EQ(noParser.getPartitionInfo(nullptr, nullptr, luns, &count),
              cosret::RECVPARSER_INVALID);
    EXPECT_EQ(noParser.getAllPartitionInfo(nullptr, nullptr, &all), cosret::RECVPARSER_INVALID);

    DiskAPI_VexoDisk vexo(&transport);
    EXPECT_EQ(vexo.getPartitionInfo(nullptr, nullptr, luns, nullptr), cosret::ARGUMENTBAD);
    EXPECT_EQ(vexo.getPartitionInfo(nullptr, nullptr, records, nullptr), cosret::ARGUMENTBAD);
    // A bare nullptr would fit both overloads, so the cast picks one. The null count is what makes
    // this call bad; null records with a count are a valid query.
    EXPECT_EQ(
        vexo.getPartitionInfo(nullptr, nullptr, static_cast<_COSAPI_LunInfo*>(nullptr), nullptr),
        cosret::ARGUMENTBAD);
    EXPECT_EQ(vexo.getAllPartitionInfo(nullptr, nullptr, nullptr), cosret::ARGUMENTBAD);
    // What the Vexo disk does not offer.
    EXPECT_EQ(vexo.getSectorSize(nullptr, nullptr, &count), cosret::NOT_SUPPORTED);
    EXPECT_EQ(vexo.getLockStatus(nullptr, nullptr, 1, &locked), cosret::NOT_SUPPORTED);
    EXPECT_EQ(vexo.readBlockData(nullptr, nullptr, 0, buffer, 1), cosret::NOT_SUPPORTED);
    EXPECT_EQ(vexo.writeBlockData(nullptr, nullptr, 0, buffer, 1), cosret::NOT_SUPPORTED);
    EXPECT_EQ(vexo.setPartitionInfo(nullptr, nullptr, luns, 1), cosret::NOT_SUPPORTED);
}

// Lock and unlock ask query 1 and send FE 02 / FE 01 with no trailer.
TEST_F(VexoVolumeTest, LockAndUnlockSectorsEndInZeros) {
    struct Case {
        bool lock;
        const char* status;
        COSAPI_RET result;
    };
    // Of the leads tried, AA55 alone refuses a lock and 55AA alone refuses an unlock. 0000 and
    // 55AB match neither pattern and let the write go ahead, so an unclear state doesn't block a
    // change of state.
    const Case cases[] = {
        {true, "AA55", cosret::DISK_ALREADY_LOCKED},
        {true, "55AA", cosret::OK},
        {true, "0000", cosret::OK},
        {false, "55AA", cosret::DISK_ALREADY_UNLOCKED},
        {false, "AA55", cosret::OK},
        {false, "55AB", cosret::OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.lock ? "lock " : "unlock ") + c.status);
        link->clear();
        disk->written.clear();
        disk->sectors[kStatusCdb] = sectorWith(0, hex(c.status));
        const COSAPI_RET ret =
            c.lock ? vexo.lockDisk(device(), &ctx, 7) : vexo.unlockDisk(device(), &ctx, 9);
        EXPECT_EQ(ret, c.result);
        ASSERT_EQ(reads().size(), 1u);
        EXPECT_EQ(ToHex(reads()[0].cdb), ToHex(kStatusCdb));
        if (c.result != cosret::OK) {
            EXPECT_TRUE(disk->written.empty());
            continue;
        }
        ASSERT_EQ(disk->written.size(), 1u);
        EXPECT_EQ(ToHex(disk->written[0].cdb), ToHex(kLockCdb));
        EXPECT_EQ(ToHex(disk->written[0].data),
                  ToHex(sectorWith(0, hex(c.lock ? "FE02" : "FE01"))));
    }
}

TEST_F(VexoVolumeTest, RecordsAreBigEndianWithTheirSixteenBytes) {
    _VexoUSBDevLunInfo records[4];
    // The call is told of three records while the array has four. The 0xEE fill shows at the end
    // that the fourth was left alone.
    std::memset(records, 0xEE, sizeof(records));
    unsigned long count = 3;
    ASSERT_EQ(vexo.getPartitionInfo(device(), &ctx, records, &count), cosret::OK);
    EXPECT_EQ(count, 3u);
    ASSERT_EQ(reads().size(), 1u);
    EXPECT_EQ(ToHex(reads()[0].cdb), "3c040200000000000100000000004f00");
    EXPECT_EQ(records[0].startSector, 0x800u);
    EXPECT_EQ(records[0].sectorCount, 0x10000u);
    EXPECT_EQ(records[0].attributes, 0x14u);
    EXPECT_EQ(records[1].startSector, 0x12345678u);
    EXPECT_EQ(records[1].sectorCount, 0xFEDCBA98u);
    EXPECT_EQ(records[2].startSector, 0x80000000u);
    EXPECT_EQ(ToHex(Bytes(records[1].reserved, records[1].reserved + 16)),
              "b0b1b2b3b4b5b6b7b8b9babbbcbdbebf");
    // Nothing past the entries found.
    EXPECT_EQ(records[3].startSector, 0xEEEEEEEEu);

    // The count is a capacity on the way in and the number of entries on the way out. Null records
    // skip the capacity check, so 0 is accepted here. With records, a capacity of 2 fails but
    // still reports 3, enough for a caller to resize and call again.
    count = 0;
    ASSERT_EQ(
        vexo.getPartitionInfo(device(), &ctx, static_cast<_VexoUSBDevLunInfo*>(nullptr), &count),
        cosret::OK);
    EXPECT_EQ(count, 3u);
    count = 2;
    EXPECT_EQ(vexo.getPartitionInfo(device(), &ctx, records, &count), cosret::BUFFER_TOO_SMALL);
    EXPECT_EQ(count, 3u);
}

// The entry count must fit the sector (18 entries) and the bytes the disk sent.
TEST_F(VexoVolumeTest, CountsPastTheReplyAreRefused) {
    struct Case {
        unsigned char n;
        size_t length;
        COSAPI_RET result;
    };
    // A reply must hold 8 + 28 * n bytes. 18 entries take exactly 512 and 19 would need 540. In 64
    // bytes, 2 entries take 8 + 56 = 64 and fit, while 3 need 92 and are refused although a full
    // sector could hold them.
    const Case cases[] = {
        {18, 512, cosret::OK},
        {19, 512, cosret::RECEIVE_DATA_INVALID},
        {255, 512, cosret::RECEIVE_DATA_INVALID},
        {2, 64, cosret::OK},
        {3, 64, cosret::RECEIVE_DATA_INVALID},
        {0, 16, cosret::OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int{c.n} << " in " << c.length);
        disk->sectors[kVexoPartitionCdb] = partitionSector(c.n, {}, c.length);
        std::vector<_VexoUSBDevLunInfo> records(18);
        unsigned long count = 18;
        EXPECT_EQ(vexo.getPartitionInfo(device(), &ctx, records.data(), &count), c.result);
        // The count-only query goes through the same bounds check, so a caller isn't told to
        // allocate for 255 entries.
        count = 0;
        EXPECT_EQ(vexo.getPartitionInfo(device(), &ctx, static_cast<_VexoUSBDevLunInfo*>(nullptr),
                                        &count),
                  c.result);
    }
}

TEST_F(VexoVolumeTest, AllHoldsFourPartitions) {
    _VexoUSBDevLunInfoAll all{};
    // The incoming 100 isn't taken as a capacity. The count is overwritten with 3 on success, and
    // with 5 when the table has more entries than the structure's four places.
    all.count = 100;
    ASSERT_EQ(vexo.getAllPartitionInfo(device(), &ctx, &all), cosret::OK);
    EXPECT_EQ(all.count, 3u);
    EXPECT_EQ(all.lunInfo[2].attributes, 8u);

    disk->sectors[kVexoPartitionCdb] = partitionSector(5, {});
    all.count = 100;
    EXPECT_EQ(vexo.getAllPartitionInfo(device(), &ctx, &all), cosret::BUFFER_TOO_SMALL);
    EXPECT_EQ(all.count, 5u);
}

TEST_F(VexoVolumeTest, LunRecordsKeepOneKindBitAndNoIndex) {
    _COSAPI_LunInfo luns[4];
    for (_COSAPI_LunInfo& lun : luns) {
        lun = _COSAPI_LunInfo{0, 77, 0xFF, 0, 0, 0};
    }
    unsigned long count = 4;
    ASSERT_EQ(vexo.getPartitionInfo(device(), &ctx, luns, &count), cosret::OK);
    ASSERT_EQ(count, 3u);
    // 0x14 gives 4 and 0x08 stays 8, but 0x03, with two low bits set, gives 0 and not one of the
    // two. 0x02 by itself is kept, as the emulated disk's first partition shows.
    const uint32_t attributes[3] = {4, 0, 8};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // 30 is 31 without bit 0, and the index keeps its earlier 77: a Vexo entry carries no
        // index, so that field isn't flagged as filled.
        EXPECT_EQ(luns[i].fieldFlags, 30u);
        EXPECT_EQ(luns[i].index, 77u);
        EXPECT_EQ(luns[i].attributes, attributes[i]);
        EXPECT_EQ(luns[i].sectorSize, 512u);
    }
    EXPECT_EQ(luns[1].startSector, 0x12345678u);
    EXPECT_EQ(luns[1].sectorCount, 0xFEDCBA98u);
    EXPECT_EQ(luns[3].fieldFlags, 0u);

    // Three entries pass the four-entry read, so the shortage lies in the caller's array and the
    // count becomes 3. The six-entry table further down fails in that read itself.
    count = 2;
    EXPECT_EQ(vexo.getPartitionInfo(device(), &ctx, luns, &count), cosret::BUFFER_TOO_SMALL);
    EXPECT_EQ(count, 3u);
    // Null records: the count alone, not bounded by four.
    disk->sectors[kVexoPartitionCdb] = partitionSector(6, {});
    count = 0;
    ASSERT_EQ(vexo.getPartitionInfo(device(), &ctx, static_cast<_COSAPI_LunInfo*>(nullptr), &count),
              cosret::OK);
    EXPECT_EQ(count, 6u);
    // More than four: the failure of the four-entry read, the caller's count untouched.
    count = 20;
    EXPECT_EQ(vexo.getPartitionInfo(device(), &ctx, luns, &count), cosret::BUFFER_TOO_SMALL);
    EXPECT_EQ(count, 20u);
}

// The emulated disk's own partition table, as its Vexo form sends it, and its lock.
TEST(VexoVolumeEmulatedDisk, ReadsTheTableAndMovesTheLock) {
    emu::DiskSetup setup;
    emu::DiskPartition first{1, 0x02, 0x40, 0x2000, {}};
    emu::DiskPartition second{2, 0x24, 0x2040, 0x100000, {}};
    for (unsigned char i = 0; i < 16; ++i) {
        second.extra[i] = static_cast<unsigned char>(0x30 + i);
    }
    setup.partitions = {first, second};
    auto state = std::make_shared<emu::DiskState>(setup);
    emu::DiskFirmware firmware(state, disktest::kVexoKey);
    emu::MessageDevice link(firmware);
    BaseAPIEx_Vexo transport;
    DiskAPI_VexoDisk vexo(&transport);
    _VexoUSBDevLunInfoAll all{};
    ASSERT_EQ(vexo.getAllPartitionInfo(link.device(), nullptr, &all), cosret::OK);
    ASSERT_EQ(all.count, 2u);
    EXPECT_EQ(all.lunInfo[1].startSector, 0x2040u);
    EXPECT_EQ(all.lunInfo[1].sectorCount, 0x100000u);
    EXPECT_EQ(all.lunInfo[1].attributes, 0x24u);
    EXPECT_EQ(ToHex(Bytes(all.lunInfo[1].reserved, all.lunInfo[1].reserved + 16)),
              "303132333435363738393a3b3c3d3e3f");
    _COSAPI_LunInfo luns[2] = {};
    unsigned long count = 2;
    ASSERT_EQ(vexo.getPartitionInfo(link.device(), nullptr, luns, &count), cosret::OK);
    EXPECT_EQ(luns[0].attributes, 2u);
    EXPECT_EQ(luns[1].attributes, 4u);
    EXPECT_EQ(luns[0].sectorCount, 0x2000u);

    // Its protected partition starts locked.
    ASSERT_EQ(vexo.unlockDisk(link.device(), nullptr, 0), cosret::OK);
    // The test holds the same state object as the firmware, so it sees the lock itself move and
    // not just the return code.
    EXPECT_FALSE(state->locked(1));
    EXPECT_EQ(vexo.unlockDisk(link.device(), nullptr, 0), cosret::DISK_ALREADY_UNLOCKED);
    ASSERT_EQ(vexo.lockDisk(link.device(), nullptr, 0), cosret::OK);
    EXPECT_TRUE(state->locked(1));
    EXPECT_EQ(vexo.lockDisk(link.device(), nullptr, 0), cosret::DISK_ALREADY_LOCKED);
}

}  // namespace
