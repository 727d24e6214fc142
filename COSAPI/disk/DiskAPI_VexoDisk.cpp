/*
 * Locks and unlocks the disk as a whole and reads its partition table in two forms. The disk's own
 * big-endian entries are decoded by one getPartitionInfo overload; getAllPartitionInfo gathers up
 * to four of them, and the other overload converts those into the general records. Errors travel
 * back up this chain unchanged.
 */
#include "COSAPI/disk/DiskAPI_VexoDisk.h"

#include <algorithm>

#include "COSAPI/protocol/ProtocolBytes.h"

namespace {

// One query code serves both lockDisk and unlockDisk.
constexpr unsigned char kLockQuery = 1;
constexpr unsigned char kUnlockOp = 0x01;
// Attribute, start sector, sector count and sector size.
constexpr uint32_t kVexoFlags = 30;

// Only a single kind bit (CD-ROM, public, security, hidden) is passed on.
uint32_t lunAttributes(uint32_t diskAttributes) {
    // Higher bits are dropped before the test: 0x12 gives 2, while 0x03 carries two kind bits and
    // gives 0.
    const uint32_t kind = diskAttributes & 0x0F;
    return (kind == 1 || kind == 2 || kind == 4 || kind == 8) ? kind : 0;
}

}  // namespace

COSAPI_RET DiskAPI_VexoDisk::lockDisk(void* dev, const _cosDeviceContext* ctx, unsigned long) {
    return lockUnlessLocked(dev, ctx, m_link.transportChannel(), kLockQuery, false);
}

COSAPI_RET DiskAPI_VexoDisk::unlockDisk(void* dev, const _cosDeviceContext* ctx, unsigned long) {
    const COSAPI_RET ret = m_link.check();
    if (ret != cosret::OK) {
        return ret;
    }
    return unlockUnlessUnlocked(dev, ctx, m_link.transportChannel(), kLockQuery, kUnlockOp, false);
}

COSAPI_RET DiskAPI_VexoDisk::getPartitionInfo(void* dev, const _cosDeviceContext* ctx,
                                              _VexoUSBDevLunInfo* records, unsigned long* count) {
    CmdSet_Merrow reply;
    unsigned long n = 0;
    const COSAPI_RET ret =
        partitionEntries(dev, ctx, m_link.transportChannel(), PartitionForm::Vexo,
                         records != nullptr, count, reply, n);
    // `records` is written for every one of the `n` entries, so this loop depends on `n` staying 0
    // when `records` is null.
    for (unsigned long i = 0; i < n; ++i) {
        const unsigned char* entry = partitionEntry(reply, PartitionForm::Vexo, i);
        _VexoUSBDevLunInfo& record = records[i];
        // An entry holds three 32-bit numbers at offsets 0, 4 and 8, highest byte first, and the
        // reserved bytes from 12 on.
        record.startSector = protocol::readBE32(entry);
        record.sectorCount = protocol::readBE32(entry + 4);
        record.attributes = protocol::readBE32(entry + 8);
        std::copy(entry + 12, entry + 12 + sizeof(record.reserved), record.reserved);
    }
    return ret;
}

COSAPI_RET DiskAPI_VexoDisk::getAllPartitionInfo(void* dev, const _cosDeviceContext* ctx,
                                                 _VexoUSBDevLunInfoAll* all) {
    const COSAPI_RET ret = m_link.checkArgument(all);
    if (ret != cosret::OK) {
        return ret;
    }
    unsigned long count = kAllPartitions;
    const COSAPI_RET read = getPartitionInfo(dev, ctx, all->lunInfo, &count);
    // Stored before the result is returned, even on failure, so that a disk with more than four
    // partitions can still report their number.
    all->count = count;
    return read;
}

COSAPI_RET DiskAPI_VexoDisk::getPartitionInfo(void* dev, const _cosDeviceContext* ctx,
                                              _COSAPI_LunInfo* records, unsigned long* count) {
    if (records == nullptr) {
        // The typed null selects the overload for the disk's own records. A null of this
        // overload's record type would call this method again without end, and a bare nullptr
        // would be ambiguous.
        return getPartitionInfo(dev, ctx, static_cast<_VexoUSBDevLunInfo*>(nullptr), count);
    }
    COSAPI_RET ret = m_link.checkArgument(count);
    if (ret != cosret::OK) {
        return ret;
    }
    _VexoUSBDevLunInfoAll all{};
    ret = getAllPartitionInfo(dev, ctx, &all);
    // Returning here leaves the caller's `*count` and records untouched.
    if (ret != cosret::OK) {
        return ret;
    }
    // Nothing is copied when the room is too small: room for 2 with 3 partitions stores 3 in
    // `*count`, and the caller can retry with that many.
    if (*count < all.count) {
        *count = all.count;
        return cosret::BUFFER_TOO_SMALL;
    }
    for (unsigned long i = 0; i < all.count; ++i) {
        // The disk names no index: the caller's stays.
        const _VexoUSBDevLunInfo& lun = all.lunInfo[i];
        // fieldFlags tells which fields were filled, so it must change together with the
        // assignments below.
        records[i].fieldFlags = kVexoFlags;
        records[i].attributes = lunAttributes(lun.attributes);
        records[i].startSector = lun.startSector;
        records[i].sectorCount = lun.sectorCount;
        records[i].sectorSize = kSectorSize;
    }
    *count = all.count;
    return cosret::OK;
}
