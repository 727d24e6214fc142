/*
 * Drives two partitions that are locked together but unlocked and queried one by one. Each
 * exchange asks the transport for its channel key, so no key pointer is kept here. Here the query
 * code equals the partition number, unlike in DiskAPI_FPDiskType3, where it is one higher.
 */
#include "COSAPI/disk/DiskAPI_FPDiskVRKO.h"

namespace {

constexpr unsigned char kLockOp = 0x02;

bool isPartition(unsigned long partition) {
    return partition == 1 || partition == 2;
}

}  // namespace

COSAPI_RET DiskAPI_FPDiskVRKO::getSectorSize(void*, const _cosDeviceContext*, unsigned long* size) {
    return storeSectorSize(size);
}

COSAPI_RET DiskAPI_FPDiskVRKO::lockDisk(void* dev, const _cosDeviceContext* ctx, unsigned long) {
    COSAPI_RET ret = m_link.check();
    // Stops at the first partition that reads unlocked, since one lock command serves both: with 1
    // locked and 2 unlocked there are two queries, then the command. A failed query ends the loop
    // before anything is locked.
    for (unsigned char q = 1; ret == cosret::OK && q <= 2; ++q) {
        bool unlocked = false;
        bool locked = false;
        ret = queryLock(dev, ctx, m_link.transportChannel(), q, unlocked, locked);
        if (ret == cosret::OK && unlocked) {
            return lockCommand(dev, ctx, m_link.transportChannel(), kLockOp, true);
        }
    }
    // An OK here means that both queries succeeded and neither partition read unlocked.
    return ret != cosret::OK ? ret : cosret::DISK_ALREADY_LOCKED;
}

COSAPI_RET DiskAPI_FPDiskVRKO::unlockDisk(void* dev, const _cosDeviceContext* ctx,
                                          unsigned long partition) {
    const COSAPI_RET ret = m_link.check();
    if (ret != cosret::OK) {
        return ret;
    }
    if (!isPartition(partition)) {
        return cosret::ARGUMENTBAD;
    }
    // Partition 2 gives query 2 and operation 1: the operation counts from zero, the query from
    // one.
    return unlockUnlessUnlocked(dev, ctx, m_link.transportChannel(),
                                static_cast<unsigned char>(partition),
                                static_cast<unsigned char>(partition - 1), true);
}

COSAPI_RET DiskAPI_FPDiskVRKO::getPartitionInfo(void* dev, const _cosDeviceContext* ctx,
                                                _COSAPI_LunInfo* records, unsigned long* count) {
    return partitionTable(dev, ctx, m_link.transportChannel(), records, count);
}

COSAPI_RET DiskAPI_FPDiskVRKO::getLockStatus(void* dev, const _cosDeviceContext* ctx,
                                             unsigned long partition, unsigned char* locked) {
    const COSAPI_RET ret = m_link.checkArgument(locked);
    if (ret != cosret::OK) {
        return ret;
    }
    if (!isPartition(partition)) {
        return cosret::ARGUMENTBAD;
    }
    return lockStatus(dev, ctx, m_link.transportChannel(), static_cast<unsigned char>(partition),
                      locked);
}
