#include "COSAPI/management/WBFHostMatchDevAPI.h"

#include <cstdarg>

#include "COSAPI/management/WBFFamilyValues.h"

namespace {

constexpr int kFirstLoaderForm = 1;
constexpr int kSecondLoaderForm = 3;

}  // namespace

WBFHostMatchDevAPI::WBFHostMatchDevAPI(BaseAPIEx_WBFKey* baseAPI, const WBFDevInfoRules& rules,
                                       bool secondLoaderForm)
    : WBFModuleDevAPI(baseAPI, rules), m_secondLoaderForm(secondLoaderForm) {}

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

COSAPI_RET WBFHostMatchDevAPI::toLoader(void* dev, const _cosDeviceContext* ctx, ...) {
    va_list args;
    va_start(args, ctx);
    va_arg(args, unsigned long);
    va_arg(args, unsigned long);
    const int form = va_arg(args, int);
    va_end(args);
    if (form == kFirstLoaderForm) {
        return fpModuleToLoader(dev, ctx);
    }
    if (form == kSecondLoaderForm && m_secondLoaderForm) {
        return toLoaderSecondForm(dev, ctx);
    }
    return cosret::ARGUMENTBAD;
}

COSAPI_RET WBFHostMatchDevAPI::fpModuleToLoader(void* dev, const _cosDeviceContext* ctx) {
    return switchToLoader(dev, ctx, wbf_family::kToLoaderGuard);
}

COSAPI_RET WBFHostMatchDevAPI::toLoaderSecondForm(void* dev, const _cosDeviceContext* ctx) {
    return switchToLoader(dev, ctx, wbf_family::kToLoaderGuardV2);
}

COSAPI_RET WBFHostMatchDevAPI::switchToLoader(void* dev, const _cosDeviceContext* ctx,
                                              const unsigned char* guard) {
    COSAPI_RET ret = checkObjects();
    if (ret != cosret::OK) {
        return ret;
    }
    return toLoaderExchange(dev, ctx, guard);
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
