#include "COSAPI/management/DevAPI_WBFMOCFPModule.h"

namespace {

constexpr uint64_t kCommandTimeout = 2000;

_cosDeviceContext timedCopy(const _cosDeviceContext* ctx, uint64_t timeout) {
    _cosDeviceContext copy{};
    BaseAPIEx::init_cosctx(ctx, &copy);
    copy.timeoutEnabled = 1;
    copy.timeout = timeout;
    return copy;
}

}  // namespace

DevAPI_WBFMOCFPModule::DevAPI_WBFMOCFPModule(BaseAPIEx_WBFKey* baseAPI, _COSAPI_COSTYPE cosType)
    : DevAPI_WBFMOCFPModule(baseAPI, cosType, 1) {}

DevAPI_WBFMOCFPModule::DevAPI_WBFMOCFPModule(BaseAPIEx_WBFKey* baseAPI, _COSAPI_COSTYPE cosType,
                                             unsigned char needReply)
    : WBFChannelOps(baseAPI, needReply), m_cosType(cosType) {}

COSAPI_RET DevAPI_WBFMOCFPModule::formatDevice(void* dev, const _cosDeviceContext* ctx,
                                               unsigned char, const unsigned char*, unsigned long) {
    return formatModule(dev, ctx);
}

COSAPI_RET DevAPI_WBFMOCFPModule::initdevice(void* dev, const _cosDeviceContext* ctx,
                                             const unsigned char* name, unsigned long length) {
    COSAPI_RET ret = checkObjects();
    if (ret != cosret::OK) {
        return ret;
    }
    if ((ret = m_baseAPI->initCommunicateMutex(name, length)) != cosret::OK) {
        return ret;
    }
    takeWaitingReply(dev, ctx);
    const _cosDeviceContext timed = timedCopy(ctx, kCommandTimeout);
    return attachFeatures(dev, &timed, m_cosType);
}
