/*
 * Replaces the base class's lock and unlock so that both take the key from the transport; the
 * inherited status and table calls still use m_channelParam.
 */
#include "COSAPI/disk/DiskAPI_FPDiskType3.h"

namespace {

constexpr unsigned char kLockQuery = 1;

}  // namespace

COSAPI_RET DiskAPI_FPDiskType3::lockDisk(void* dev, const _cosDeviceContext* ctx, unsigned long) {
    return lockUnlessLocked(dev, ctx, m_link.transportChannel(), kLockQuery, true);
}

COSAPI_RET DiskAPI_FPDiskType3::unlockDisk(void* dev, const _cosDeviceContext* ctx,
                                           unsigned long partition) {
    const COSAPI_RET ret = m_link.check();
    if (ret != cosret::OK) {
        return ret;
    }
    if (partition != 1 && partition != 2) {
        return cosret::ARGUMENTBAD;
    }
    // Partition 1 becomes query 2 with operation 0, partition 2 becomes query 3 with operation 1.
    return unlockUnlessUnlocked(dev, ctx, m_link.transportChannel(),
                                static_cast<unsigned char>(partition + 1),
                                static_cast<unsigned char>(partition - 1), true);
}
