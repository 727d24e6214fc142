/*
 * Sets up a match-on-chip module over HID in a fixed order (object check, named lock, identity,
 * pause, channel IV) and sends clearCOS on to clearUserCOS.
 */
#include "COSAPI/management/DevAPI_HIDMOCFPModule.h"

#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"

namespace {

constexpr unsigned int kSupported = 0x169818;
// The module wants a moment after the identity read before it hands out its IV.
constexpr uint32_t kIvPause = 10;

}  // namespace

DevAPI_HIDMOCFPModule::DevAPI_HIDMOCFPModule(BaseAPIEx_HIDKey* baseAPI, _COSAPI_COSTYPE cosType)
    : ModuleFullOps(baseAPI, kSupported, cosType) {}

COSAPI_RET DevAPI_HIDMOCFPModule::initdevice(void* dev, const _cosDeviceContext* ctx,
                                             const unsigned char* name, unsigned long length) {
    COSAPI_RET ret = checkObjects();
    // The chain stops at the first failure and returns its code, so the identity is read only once
    // the lock exists, and no IV is read after a failed identity.
    if (ret != cosret::OK || (ret = createLock(name, length)) != cosret::OK ||
        (ret = attachIdentity(dev, ctx, m_cosType)) != cosret::OK) {
        return ret;
    }
    CommUtil_Sleep(kIvPause);
    return readChannelIv(dev, ctx);
}

COSAPI_RET DevAPI_HIDMOCFPModule::clearCOS(void* dev, const _cosDeviceContext* ctx, ...) {
    return clearUserCOS(dev, ctx);
}
