/*
 * Connects, formats and reports capabilities for the fingerprint disks, leaving the commands
 * themselves to the shared disk layer. The connection runs in a fixed order: initCommunicateMutex,
 * then connectThirdParty, then a pause, and the first failure ends it with its own code. Both
 * format entry points end in the same formatDisk call.
 */
#include "COSAPI/disk/DevAPI_FPDiskBase.h"

#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"

namespace {

constexpr unsigned int kBaseMask = 0x98018;
// Equal to kBaseMask with bit 0x80000 cleared.
constexpr unsigned int kType3Mask = 0x18018;
constexpr uint32_t kSettleMs = 1100;

}  // namespace

COSAPI_RET DevAPI_FPDiskBase::getSupportedDevInfo(unsigned int* mask) {
    return storeDiskMask(mask, kBaseMask);
}

COSAPI_RET DevAPI_FPDiskType3::getSupportedDevInfo(unsigned int* mask) {
    return storeDiskMask(mask, kType3Mask);
}

COSAPI_RET DevAPI_FPDiskBase::initdevice(void* dev, const _cosDeviceContext* ctx,
                                         const unsigned char* name, unsigned long nameLength) {
    if (m_link.m_transport == nullptr) {
        return cosret::BASEAPI_INVALID;
    }
    COSAPI_RET ret = m_link.m_transport->initCommunicateMutex(name, nameLength);
    if (ret == cosret::OK) {
        ret = connectThirdParty(dev, ctx);
    }
    // Only a successful connection pays the 1100 ms; a failed one returns at once.
    if (ret == cosret::OK) {
        CommUtil_Sleep(kSettleMs);
    }
    return ret;
}

COSAPI_RET DevAPI_FPDiskBase::formatDevice(void* dev, const _cosDeviceContext* ctx, unsigned char,
                                           const unsigned char*, unsigned long) {
    return formatDisk(dev, ctx);
}

COSAPI_RET DevAPI_FPDiskBase::shuffle(void* dev, const _cosDeviceContext* ctx) {
    return formatDisk(dev, ctx);
}
