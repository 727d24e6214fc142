#include "COSAPI/management/WBFHostMatchDevAPI.h"

#include "COSAPI/management/WBFFamilyValues.h"

WBFHostMatchDevAPI::WBFHostMatchDevAPI(BaseAPIEx_WBFKey* baseAPI, const WBFDevInfoRules& rules,
                                       bool secondLoaderForm)
    : WBFModuleDevAPI(baseAPI, rules, secondLoaderForm) {}

WBFDevInfoRules WBFHostMatchDevAPI::hostRules(unsigned int supported, uint32_t maxEnrollCount,
                                              uint32_t minEnrollCount) {
    WBFDevInfoRules rules;
    rules.supported = supported;
    rules.ownTimeout = false;
    rules.fromModule = false;
    rules.maxEnrollCount = maxEnrollCount;
    rules.minEnrollCount = minEnrollCount;
    return rules;
}

COSAPI_RET WBFHostMatchDevAPI::fpModuleToLoader(void* dev, const _cosDeviceContext* ctx) {
    return switchToLoader(dev, ctx, wbf_family::kToLoaderGuard);
}

COSAPI_RET WBFHostMatchDevAPI::setUp(void* dev, const _cosDeviceContext* ctx,
                                     const unsigned char* name, unsigned long length,
                                     _COSAPI_COSTYPE type) {
    COSAPI_RET ret = checkObjects();
    if (ret != cosret::OK) {
        return ret;
    }
    if ((ret = m_baseAPI->initCommunicateMutex(name, length)) != cosret::OK) {
        return ret;
    }
    return attachFeatures(dev, ctx, type);
}
