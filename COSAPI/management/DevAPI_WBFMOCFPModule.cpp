/*
 * Hands set-up and formatting of the module to the shared channel operations, setUp and
 * formatModule. What it adds itself is a time limit on the set-up.
 */
#include "COSAPI/management/DevAPI_WBFMOCFPModule.h"

#include "COSAPI/protocol/WBFModuleCommand.h"

namespace {

constexpr uint64_t kCommandTimeout = 2000;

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
    // The limit goes into a copy, so it holds for this set-up alone and the caller's context stays
    // as it was. setUp gets the copy's address, which is valid only until this method returns.
    const _cosDeviceContext timed = BaseAPIEx::timedContext(ctx, kCommandTimeout);
    return setUp(dev, &timed, name, length, m_cosType, true);
}
