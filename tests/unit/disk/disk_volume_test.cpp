/*
 * Exercises locking, lock status and partition tables on the fingerprint disk classes, and block
 * reads and writes on the two safe disk classes. The lock calls share one scheme: read a status
 * sector for a query number, decide from its first two bytes, then write a sector that starts with
 * FE and an operation byte. The forms differ in the query and operation byte a partition leads to,
 * so the fixture scripts status by query and the tests compare the blocks asked and the sectors
 * sent.
 */
#include <gtest/gtest.h>

#include "COSAPI/disk/DiskAPI_FPDiskBase.h"
#include "COSAPI/disk/DiskAPI_FPDiskType2.h"
#include "COSAPI/disk/DiskAPI_FPDiskType3.h"
#include "COSAPI/disk/DiskAPI_FPDiskVRKO.h"
#include "COSAPI/disk/DiskAPI_Safe2Disk.h"
#include "COSAPI/disk/DiskAPI_SafeDisk.h"
#include "tests/unit/disk/DiskApiTestSupport.h"

namespace {

using disktest::Bytes;
using disktest::DiskApiTest;
using disktest::hex;
using disktest::kLockCdb;
using disktest::Phase;
using disktest::ToHex;

const Bytes kVolumePartitionCdb = hex("3C040200000000000000000000000000");
const Bytes kUnlocked = hex("55AA");
const Bytes kLocked = hex("AA55");

Bytes statusCdb(unsigned char q) {
    Bytes cdb = hex("3C040500000000000100000000004F00");
    // Byte 6 is the query number, which isn't the partition number in every form: the base and
    // type 3 forms ask 2 for partition 1.
    cdb[6] = q;
    return cdb;
}

Bytes volumeLockSector(unsigned char op) {
    Bytes sector = disktest::sectorWith(508, hex("F62855AA"));
    sector[0] = 0xFE;
    sector[1] = op;
    return sector;
}

// A fingerprint disk under the secure-disk key whose status sectors say `status[q]`.
class DiskVolumeTest : public DiskApiTest {
  protected:
    DiskVolumeTest() : DiskApiTest(disktest::kTRKey) {
        disk->keyed = [](const Bytes&) { return true; };
    }
    // Scripts the reply to one query and leaves the others alone, so a test has to set up each
    // query its form will ask.
    void status(unsigned char q, const Bytes& lead) {
        disk->sectors[statusCdb(q)] = disktest::sectorWith(0, lead);
    }
    std::vector<Bytes> queries() const {
        std::vector<Bytes> found;
        for (const Phase& phase : disktest::barePhases(*link, devdir::BULK_READ)) {
            found.push_back(phase.cdb);
        }
        return found;
    }

    BaseAPIEx_VexoTR transport;
    DiskAPI_FPDiskBase base{&transport, true};
    DiskAPI_FPDiskType3 type3{&transport, true};
    DiskAPI_FPDiskVRKO vrko{&transport};
};

TEST(DiskVolumeChecks, TransportThenParserThenArguments) {
    DiskAPI_FPDiskBase base(nullptr, true);
    DiskAPI_FPDiskVRKO vrko(nullptr);
    DiskAPI_Safe2Disk safe(nullptr);
    unsigned long count = 0;
    unsigned char locked = 0;
    unsigned char buffer[512];
    // Block reads aren't offered by these classes, and that answer comes even without a transport.
    // The safe disk below is the reverse: block access reports the missing transport, and locking
    // is what isn't offered.
    for (DiskAPI* api : std::initializer_list<DiskAPI*>{&base, &vrko}) {
        EXPECT_EQ(api->lockDisk(nullptr, nullptr, 1), cosret::BASEAPI_INVALID);
        EXPECT_EQ(api->unlockDisk(nullptr, nullptr, 1), cosret::BASEAPI_INVALID);
        EXPECT_EQ(api->getLockStatus(nullptr, nullptr, 1, &locked), cosret::BASEAPI_INVALID);
        EXPECT_EQ(api->getPartitionInfo(nullptr, nullptr, nullptr, &count),
                  cosret::BASEAPI_INVALID);
        EXPECT_EQ(api->readBlockData(nullptr, nullptr, 0, buffer, 1), cosret::NOT_SUPPORTED);
    }
    EXPECT_EQ(safe.readBlockData(nullptr, nullptr, 0, buffer, 1), cosret::BASEAPI_INVALID);
    EXPECT_EQ(safe.writeBlockData(nullptr, nullptr, 0, buffer, 1), cosret::BASEAPI_INVALID);
    EXPECT_EQ(safe.lockDisk(nullptr, nullptr, 1), cosret::NOT_SUPPORTED);
    EXPECT_EQ(safe.getSectorSize(nullptr, nullptr, &count), cosret::NOT_SUPPORTED);

    BaseAPIEx_VexoTR transport;
    DiskAPI_FPDiskBase full(&transport, false);
    EXPECT_EQ(full.getSectorSize(nullptr, nullptr, nullptr), cosret::ARGUMENTBAD);
    ASSERT_EQ(full.getSectorSize(nullptr, nullptr, &count), cosret::OK);
    EXPECT_EQ(count, 512u);
    EXPECT_EQ(full.unlockDisk(nullptr, nullptr, 2), cosret::ARGUMENTBAD);
    EXPECT_EQ(full.getLockStatus(nullptr, nullptr, 2, &locked), cosret::ARGUMENTBAD);
    EXPECT_EQ(full.getLockStatus(nullptr, nullptr, 1, nullptr), cosret::ARGUMENTBAD);
    EXPECT_EQ(full.getPartitionInfo(nullptr, nullptr, nullptr, nullptr), cosret::ARGUMENTBAD);
    EXPECT_EQ(full.setPartitionInfo(nullptr, nullptr, nullptr, 1), cosret::NOT_SUPPORTED);
}

TEST_F(DiskVolumeTest, BaseLockRefusesOnlyALockedDisk) {
    status(1, kLocked);
    EXPECT_EQ(base.lockDisk(device(), &ctx, 9), cosret::DISK_ALREADY_LOCKED);
    EXPECT_TRUE(disk->written.empty());
    // 0000 counts as not locked here and the lock is written, although getLockStatus reports the
    // same lead as locked.
    for (const Bytes& lead : {kUnlocked, hex("0000")}) {
        disk->written.clear();
        status(1, lead);
        ASSERT_EQ(base.lockDisk(device(), &ctx, 0), cosret::OK);
        ASSERT_EQ(disk->written.size(), 1u);
        EXPECT_EQ(ToHex(disk->written[0].cdb), ToHex(kLockCdb));
        EXPECT_EQ(ToHex(disk->written[0].data), ToHex(volumeLockSector(0x02)));
    }
    // The link isn't cleared in this test, so the first query belongs to the refused call:
    // partition 9 was still asked with query 1.
    EXPECT_EQ(ToHex(queries().front()), ToHex(statusCdb(1)));
}

TEST_F(DiskVolumeTest, UnlockForms) {
    struct Case {
        DiskAPI* api;
        unsigned long partition;
        unsigned char query;
        unsigned char op;
    };
    // Type 3 asks with partition + 1 and VRKO with the partition itself; both send partition - 1
    // as the operation byte, so partition 2 gives 01. The base form accepts 1 and not 2, asking
    // with query 2 and sending 01.
    const Case cases[] = {
        {&base, 1, 2, 0x01}, {&type3, 1, 2, 0x00}, {&type3, 2, 3, 0x01},
        {&vrko, 1, 1, 0x00}, {&vrko, 2, 2, 0x01},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int{c.query});
        link->clear();
        disk->written.clear();
        status(c.query, hex("AA55"));
        ASSERT_EQ(c.api->unlockDisk(device(), &ctx, c.partition), cosret::OK);
        ASSERT_EQ(queries().size(), 1u);
        EXPECT_EQ(ToHex(queries()[0]), ToHex(statusCdb(c.query)));
        ASSERT_EQ(disk->written.size(), 1u);
        EXPECT_EQ(ToHex(disk->written[0].data), ToHex(volumeLockSector(c.op)));

        status(c.query, kUnlocked);
        EXPECT_EQ(c.api->unlockDisk(device(), &ctx, c.partition), cosret::DISK_ALREADY_UNLOCKED);
        EXPECT_EQ(disk->written.size(), 1u);
    }
    // Each form is given a number outside its range, and the empty call list shows that it's
    // turned down before the status is even read.
    link->clear();
    EXPECT_EQ(base.unlockDisk(device(), &ctx, 2), cosret::ARGUMENTBAD);
    EXPECT_EQ(type3.unlockDisk(device(), &ctx, 3), cosret::ARGUMENTBAD);
    EXPECT_EQ(vrko.unlockDisk(device(), &ctx, 0), cosret::ARGUMENTBAD);
    EXPECT_TRUE(link->calls().empty());
}

TEST_F(DiskVolumeTest, VrkoLockAsksBothPartitions) {
    // One locked partition isn't enough for a refusal: with the second still open, the lock sector
    // goes out. Once both say AA55 the call is refused, and the write count stays at 1.
    status(1, kLocked);
    status(2, kUnlocked);
    ASSERT_EQ(vrko.lockDisk(device(), &ctx, 0), cosret::OK);
    EXPECT_EQ(queries().size(), 2u);
    ASSERT_EQ(disk->written.size(), 1u);
    EXPECT_EQ(ToHex(disk->written[0].data), ToHex(volumeLockSector(0x02)));

    link->clear();
    status(2, kLocked);
    EXPECT_EQ(vrko.lockDisk(device(), &ctx, 0), cosret::DISK_ALREADY_LOCKED);
    EXPECT_EQ(queries().size(), 2u);
    EXPECT_EQ(disk->written.size(), 1u);
}

TEST_F(DiskVolumeTest, LockStatusIsZeroOnlyFor55AA) {
    const std::pair<Bytes, unsigned char> cases[] = {
        {kUnlocked, 0}, {kLocked, 1}, {hex("55AB"), 1}, {hex("0000"), 1}};
    for (const auto& [lead, expected] : cases) {
        // Both queries get the same lead because the two forms ask different ones. The starting
        // value 7 is neither possible answer, so it shows that locked was really set.
        status(2, lead);
        status(1, lead);
        unsigned char locked = 7;
        ASSERT_EQ(base.getLockStatus(device(), &ctx, 1, &locked), cosret::OK);
        EXPECT_EQ(locked, expected);
        locked = 7;
        ASSERT_EQ(vrko.getLockStatus(device(), &ctx, 1, &locked), cosret::OK);
        EXPECT_EQ(locked, expected);
    }
    // The base form asks with byte 2, the VRKO form with the partition.
    const std::vector<Bytes> asked = queries();
    EXPECT_EQ(ToHex(asked[0]), ToHex(statusCdb(2)));
    EXPECT_EQ(ToHex(asked[1]), ToHex(statusCdb(1)));
}

// A partition table sector with `n` entries: index i + 1, attribute 2, start 0x100 * i
// and count 0x1000 + i (8-byte fields carrying a high byte too).
Bytes volumeTableSector(unsigned char n) {
    Bytes sector(512, 0x00);
    sector[7] = n;
    // Fields are little-endian: byte 9 is the second byte of the start, giving 0x100 * i, and byte
    // 23 is the top byte of the count. The bound stops the helper at the sector's end, since 8 +
    // 21 * 24 = 512, while byte 7 still claims the full n, such as 255.
    for (size_t i = 0; i < n && 8 + 24 * (i + 1) <= 512; ++i) {
        unsigned char* entry = sector.data() + 8 + 24 * i;
        entry[0] = static_cast<unsigned char>(i + 1);
        entry[4] = 2;
        entry[9] = static_cast<unsigned char>(i);
        entry[16] = static_cast<unsigned char>(i);
        entry[17] = 0x10;
        entry[23] = 0x01;
    }
    return sector;
}

TEST_F(DiskVolumeTest, PartitionTable) {
    disk->sectors[kVolumePartitionCdb] = volumeTableSector(3);
    unsigned long count = 0;
    ASSERT_EQ(base.getPartitionInfo(device(), &ctx, nullptr, &count), cosret::OK);
    EXPECT_EQ(count, 3u);
    _COSAPI_LunInfo records[20] = {};
    count = 1;
    EXPECT_EQ(base.getPartitionInfo(device(), &ctx, records, &count), cosret::BUFFER_TOO_SMALL);
    EXPECT_EQ(count, 3u);
    count = 20;
    ASSERT_EQ(vrko.getPartitionInfo(device(), &ctx, records, &count), cosret::OK);
    ASSERT_EQ(count, 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(records[i].fieldFlags, 31u);
        EXPECT_EQ(records[i].index, i + 1);
        EXPECT_EQ(records[i].attributes, 2u);
        EXPECT_EQ(records[i].startSector, 0x100u * i);
        // The 0x01 from byte 23 lands in bits 56 to 63, so a count read as 32 bits would lose it.
        EXPECT_EQ(records[i].sectorCount, 0x0100000000001000ull + i);
        EXPECT_EQ(records[i].sectorSize, 512u);
    }
    // An entry count past the sector is refused, not read past the reply.
    for (unsigned char n : {21, 255}) {
        // 21 is the first count refused and 20, tried afterwards, the last accepted; its table
        // ends at 8 + 20 * 24 = 488.
        disk->sectors[kVolumePartitionCdb] = volumeTableSector(n);
        count = 20;
        EXPECT_EQ(base.getPartitionInfo(device(), &ctx, records, &count),
                  cosret::RECEIVE_DATA_INVALID);
    }
    disk->sectors[kVolumePartitionCdb] = volumeTableSector(20);
    count = 20;
    EXPECT_EQ(base.getPartitionInfo(device(), &ctx, records, &count), cosret::OK);
    EXPECT_EQ(records[19].index, 20u);
}

TEST_F(DiskVolumeTest, Type2WritesTheTable) {
    DiskAPI_FPDiskType2 type2(&transport, false);
    _COSAPI_LunInfo records[21];
    for (uint32_t i = 0; i < 21; ++i) {
        // The flags 0xFF and sector size 4096 don't reach the disk: index, attribute, start and
        // count fill the 24 bytes of an entry.
        records[i] = _COSAPI_LunInfo{0xFF, i + 1, 4, 0x0102030405060708ull, 0x10ull + i, 4096};
    }
    ASSERT_EQ(type2.setPartitionInfo(device(), &ctx, records, 20), cosret::OK);
    ASSERT_EQ(disk->written.size(), 1u);
    EXPECT_EQ(ToHex(disk->written[0].cdb), "3b080000000000000000000000000000");
    const Bytes& sector = disk->written[0].data;
    EXPECT_EQ(sector[7], 0x14);
    // The twentieth entry runs from 8 + 19 * 24 = 464 to 488. Its index 20 appears as 14, and its
    // count 0x10 + 19 as 23, low byte first.
    EXPECT_EQ(ToHex(Bytes(sector.begin() + 8 + 19 * 24, sector.begin() + 488)),
              "140000000400000008070605040302012300000000000000");
    const Bytes trailer = disktest::sectorWith(508, hex("F62855AA"));
    EXPECT_EQ(ToHex(Bytes(sector.begin() + 488, sector.end())),
              ToHex(Bytes(trailer.begin() + 488, trailer.end())));
    // A further entry would reach 512 and overlap the trailer at 508. It gets a different code
    // from an empty or null list, and none of the three calls adds a write.
    EXPECT_EQ(type2.setPartitionInfo(device(), &ctx, records, 21), cosret::IN_DATA_INVALID);
    EXPECT_EQ(type2.setPartitionInfo(device(), &ctx, records, 0), cosret::ARGUMENTBAD);
    EXPECT_EQ(type2.setPartitionInfo(device(), &ctx, nullptr, 1), cosret::ARGUMENTBAD);
    EXPECT_EQ(disk->written.size(), 1u);
}

TEST(SafeDiskBlocks, SectorBaseCountAndBounds) {
    auto disk = std::make_shared<disktest::ScriptedDisk>();
    disk->keyed = [](const Bytes&) { return false; };
    // Bytes 3 to 6 hold the sector number, low byte first, and byte 7 the count. DiskAPI_SafeDisk
    // adds a base of 0x80000, so its sector 0 is asked as 00 00 08 00; DiskAPI_Safe2Disk sends the
    // number as given.
    const Bytes readCdb = hex("3C020500000800010000000000000000");
    disk->sectors[readCdb] = devicetest::pattern(512, 6);
    disk->sectors[hex("3C020500000000010000000000000000")] = devicetest::pattern(512, 7);
    emu::DiskFirmware firmware(disk, disktest::kTRKey);
    emu::MessageDevice link(firmware);
    BaseAPIEx_SafeDisk transport;
    DiskAPI_SafeDisk safe(&transport);
    DiskAPI_Safe2Disk safe2(&transport);
    Bytes buffer(512);
    ASSERT_EQ(safe.readBlockData(link.device(), nullptr, 0, buffer.data(), 1), cosret::OK);
    EXPECT_EQ(ToHex(buffer), ToHex(devicetest::pattern(512, 6)));
    ASSERT_EQ(safe2.readBlockData(link.device(), nullptr, 0, buffer.data(), 1), cosret::OK);
    EXPECT_EQ(ToHex(buffer), ToHex(devicetest::pattern(512, 7)));
    const std::vector<emu::HostCall> reads = disktest::callsIn(link, devdir::BULK_READ);
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_EQ(reads[0].capacity, 512u);

    const Bytes data = devicetest::pattern(1024, 9);
    ASSERT_EQ(safe2.writeBlockData(link.device(), nullptr, 5, data.data(), 2), cosret::OK);
    ASSERT_EQ(disk->written.size(), 1u);
    EXPECT_EQ(ToHex(disk->written[0].cdb), "3b050505000000020000000000000000");
    EXPECT_EQ(ToHex(disk->written[0].data), ToHex(data));

    link.clear();
    // The write buffer really holds the 200 sectors claimed. The read buffer has room for one, so
    // the request for 201 must fail before data is copied into it.
    const Bytes big(200 * 512, 0x00);
    EXPECT_EQ(safe.readBlockData(link.device(), nullptr, 0, buffer.data(), 201),
              cosret::BUFFER_TOO_SMALL);
    EXPECT_EQ(safe.writeBlockData(link.device(), nullptr, 0, big.data(), 200),
              cosret::BUFFER_TOO_SMALL);
    EXPECT_EQ(safe.readBlockData(link.device(), nullptr, 0, buffer.data(), 0), cosret::ARGUMENTBAD);
    EXPECT_EQ(safe.writeBlockData(link.device(), nullptr, 0, nullptr, 1), cosret::ARGUMENTBAD);
    // Sector numbers past 32 bits, or past them once the base is added, are refused.
    EXPECT_EQ(safe2.readBlockData(link.device(), nullptr, 0x100000000ul, buffer.data(), 1),
              cosret::ARGUMENTBAD);
    // 0xFFFFFFFF - 0x7FFFF is 0xFFF80000, and the base of 0x80000 takes it to 0x100000000, the
    // first value past 32 bits. For ~0ul the sum would wrap round to 0x7FFFF and look valid, so
    // checking the sum alone isn't enough.
    EXPECT_EQ(safe.readBlockData(link.device(), nullptr, 0xFFFFFFFFul - 0x7FFFF, buffer.data(), 1),
              cosret::ARGUMENTBAD);
    EXPECT_EQ(safe.readBlockData(link.device(), nullptr, ~0ul, buffer.data(), 1),
              cosret::ARGUMENTBAD);
    EXPECT_TRUE(link.calls().empty());
}

}  // namespace
