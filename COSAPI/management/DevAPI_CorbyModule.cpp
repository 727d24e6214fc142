/*
 * Hands connection set-up and the loader switch of a Corby module to its base classes: set-up
 * passes on the COS type held in m_cosType, and the switch returns the result of writeLoaderSwitch
 * unchanged.
 */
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
    return setUp(dev, ctx, name, length, m_cosType);
}

COSAPI_RET DevAPI_CorbyModule::switchToLoader(void* dev, const _cosDeviceContext* ctx,
                                              const unsigned char* guard) {
    return writeLoaderSwitch(dev, ctx, nullptr, guard);
}
