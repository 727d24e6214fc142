#include "COSAPI/disk/DevAPI_FPDiskVRKO.h"

#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"

namespace {

constexpr unsigned int kMask = 0x98018;
constexpr uint32_t kSettleMs = 512;

}  // namespace

COSAPI_RET DevAPI_FPDiskVRKO::getSupportedDevInfo(unsigned int* mask) {
    return storeDiskMask(mask, kMask);
}

COSAPI_RET DevAPI_FPDiskVRKO::initdevice(void* dev, const _cosDeviceContext* ctx,
                                         const unsigned char*, unsigned long) {
    COSAPI_RET ret = handshake(dev, ctx);
    if (ret == cosret::OK) {
        ret = connectThirdParty(dev, ctx);
    }
    if (ret == cosret::OK) {
        CommUtil_Sleep(kSettleMs);
    }
    return ret;
}
