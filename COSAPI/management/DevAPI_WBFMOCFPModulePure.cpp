/*
 * Switches the module to its loader and starts its selective suspend. The two public to-loader
 * calls differ only in the guard bytes they pass to switchToLoader, which either sends the command
 * alone or lets the base class run the exchange, depending on m_needReply. Suspend goes out with a
 * context copy that carries an operation for the transport.
 */
#include "COSAPI/management/DevAPI_WBFMOCFPModulePure.h"

#include "COSAPI/management/WBFFamilyValues.h"

namespace {

constexpr unsigned char kCmdToLoader = 0xFD;
constexpr unsigned char kCmdSuspendNotice = 0xFE;

WBFDevInfoRules chipRules() {
    WBFDevInfoRules rules;
    rules.supported = 0x369818;
    return rules;
}

}  // namespace

DevAPI_WBFMOCFPModulePure::DevAPI_WBFMOCFPModulePure(BaseAPIEx_WBFKey* baseAPI)
    : DevAPI_WBFMOCFPModulePure(baseAPI, 1) {}

DevAPI_WBFMOCFPModulePure::DevAPI_WBFMOCFPModulePure(BaseAPIEx_WBFKey* baseAPI,
                                                     unsigned char needReply)
    : WBFModuleDevAPI(baseAPI, chipRules(), true), m_needReply(needReply) {}

COSAPI_RET DevAPI_WBFMOCFPModulePure::fpModuleToLoader(void* dev, const _cosDeviceContext* ctx) {
    return switchToLoader(dev, ctx, wbf_family::kToLoaderGuard);
}

COSAPI_RET DevAPI_WBFMOCFPModulePure::fpModuleToLoader_v2(void* dev, const _cosDeviceContext* ctx) {
    return switchToLoader(dev, ctx, wbf_family::kToLoaderGuardV2);
}

COSAPI_RET DevAPI_WBFMOCFPModulePure::switchToLoader(void* dev, const _cosDeviceContext* ctx,
                                                     const unsigned char* guard) {
    COSAPI_RET ret = checkObjects();
    if (ret != cosret::OK) {
        return ret;
    }
    // OK on this path does not tell that the module switched: nothing is read back and the result
    // of the send is not passed on.
    if (m_needReply == 0) {
        CmdSet_SModule command;
        // A pointer carries no size, so the length is that of kToLoaderGuard whichever guard came
        // in; every guard passed here must have at least that many bytes.
        command.compose(kCmdToLoader, guard, sizeof(wbf_family::kToLoaderGuard));
        ProtocalParam_WBFKey param;
        m_baseAPI->sendOutput(dev, ctx, nullptr, nullptr, &param, &command);
        return cosret::OK;
    }
    // The module may restart before its answer is read: the link breaking then is the
    // sign that it left for its loader.
    ret = WBFModuleDevAPI::switchToLoader(dev, ctx, guard);
    return ret == cosret::COMMUNICATE_FAIL ? cosret::OK : ret;
}

COSAPI_RET DevAPI_WBFMOCFPModulePure::setUSBSelectiveSuspend(void* dev,
                                                             const _cosDeviceContext* ctx,
                                                             unsigned long idleMs) {
    if (m_baseAPI == nullptr) {
        return cosret::BASEAPI_INVALID;
    }
    _cosDeviceContext copy{};
    BaseAPIEx::init_cosctx(ctx, &copy);
    // operationArgument holds the address of this local, so it has to live until sendOutput
    // returns. It is 64 bits wide whatever the size of unsigned long on the platform.
    uint64_t idle = idleMs;
    copy.operation = kOperationStartIdleMonitor;
    copy.operationArgument = &idle;
    CmdSet_SModule command;
    command.compose(kCmdSuspendNotice, nullptr, 0);
    ProtocalParam_WBFKey param;
    return m_baseAPI->sendOutput(dev, &copy, nullptr, nullptr, &param, &command);
}
