/*
 * Passes the lock, unlock, status and partition-table calls on to the shared volume helpers,
 * adding the key and the query and operation codes they take. The exchanges run with
 * m_channelParam, which is set once at construction and is null when the channel flag was off or
 * the transport was null. The two calls that look at a partition number first let the link report
 * its own error, then accept number 1 alone.
 */
#include "COSAPI/disk/DiskAPI_FPDiskBase.h"

namespace {

constexpr unsigned char kLockQuery = 1;
// Used by unlockDisk and also by getLockStatus; lockDisk asks with kLockQuery instead.
constexpr unsigned char kUnlockQuery = 2;
constexpr unsigned char kUnlockOp = 0x01;
constexpr unsigned long kProtectedPartition = 1;

}  // namespace

COSAPI_RET DiskAPI_FPDiskBase::getSectorSize(void*, const _cosDeviceContext*, unsigned long* size) {
    return storeSectorSize(size);
}

COSAPI_RET DiskAPI_FPDiskBase::lockDisk(void* dev, const _cosDeviceContext* ctx, unsigned long) {
    return lockUnlessLocked(dev, ctx, m_channelParam, kLockQuery, true);
}

COSAPI_RET DiskAPI_FPDiskBase::unlockDisk(void* dev, const _cosDeviceContext* ctx,
                                          unsigned long partition) {
    const COSAPI_RET ret = m_link.check();
    if (ret != cosret::OK) {
        return ret;
    }
    // The number is only checked: what is handed on for partition 1 is query 2 with operation
    // 0x01.
    if (partition != kProtectedPartition) {
        return cosret::ARGUMENTBAD;
    }
    return unlockUnlessUnlocked(dev, ctx, m_channelParam, kUnlockQuery, kUnlockOp, true);
}

COSAPI_RET DiskAPI_FPDiskBase::getPartitionInfo(void* dev, const _cosDeviceContext* ctx,
                                                _COSAPI_LunInfo* records, unsigned long* count) {
    return partitionTable(dev, ctx, m_channelParam, records, count);
}

COSAPI_RET DiskAPI_FPDiskBase::getLockStatus(void* dev, const _cosDeviceContext* ctx,
                                             unsigned long partition, unsigned char* locked) {
    const COSAPI_RET ret = m_link.checkArgument(locked);
    if (ret != cosret::OK) {
        return ret;
    }
    if (partition != kProtectedPartition) {
        return cosret::ARGUMENTBAD;
    }
    return lockStatus(dev, ctx, m_channelParam, kUnlockQuery, locked);
}
