#include "COSAPI/management/DevAPI_CorbyModule.h"

namespace {

constexpr unsigned int kSupported = 0x161818;

}  // namespace

DevAPI_CorbyModule::DevAPI_CorbyModule(BaseAPIEx_CorbyModule* baseAPI, _COSAPI_COSTYPE cosType)
    : ModuleFullOps(baseAPI, kSupported, cosType) {
    m_keyNeedsFeature = false;
}

COSAPI_RET DevAPI_CorbyModule::initdevice(void* dev, const _cosDeviceContext* ctx,
                                          const unsigned char* name, unsigned long length) {
    COSAPI_RET ret = checkObjects();
    if (ret != cosret::OK || (ret = m_baseAPI->initCommunicateMutex(name, length)) != cosret::OK) {
        return ret;
    }
    return attachFeatures(dev, ctx, m_cosType);
}

COSAPI_RET DevAPI_CorbyModule::switchToLoader(void* dev, const _cosDeviceContext* ctx,
                                              const unsigned char* guard) {
    return writeLoaderSwitch(dev, ctx, nullptr, guard);
}
