/*
 * Drives a lock module with APDUs over HID. The version read, the loader switch and the erase each
 * compose a CmdSet_UKey and pass it to runApdu, which sends it, maps the status word and copies
 * the reply data out when asked. Raw commands go round runApdu: passThroughOn carries the caller's
 * arguments in the command set that the chosen call or type selects. Each exchange uses a
 * ProtocalParam_MD418 of its own.
 */
#include "COSAPI/management/DevAPI_HIDLockFPModule.h"

#include "COSAPI/management/LockModuleFamilyValues.h"
#include "COSAPI/protocol/CmdSet_BinStream.h"
#include "COSAPI/protocol/CmdSet_LockModuleBin.h"
#include "COSAPI/protocol/CmdSet_SModuleBin.h"
#include "COSAPI/protocol/CmdSet_UKeyBin.h"

namespace {

constexpr unsigned char kClass = 0x80;
constexpr unsigned char kInsVersion = 0xFB;
constexpr unsigned char kInsToLoader = 0xFE;
constexpr unsigned char kInsClear = 0x1A;
constexpr uint64_t kToLoaderTimeout = 1000;
constexpr unsigned int kVersionMask = devinfo::FIRMWARE_VERSION;

}  // namespace

DevAPI_HIDLockFPModule::DevAPI_HIDLockFPModule(BaseAPIEx_HIDKey* baseAPI)
    : LockModuleDevAPI(baseAPI, kVersionMask) {}

COSAPI_RET DevAPI_HIDLockFPModule::runApdu(void* dev, const _cosDeviceContext* ctx,
                                           const CmdSet_UKey& command, protocol::Bytes* data) {
    if (m_baseAPI == nullptr) {
        return cosret::BASEAPI_INVALID;
    }
    CmdSet_UKey reply;
    COSAPI_RET ret = reply.resetInData();
    ProtocalParam_MD418 param;
    // The reply's buffer has to be ready before the exchange; if resetInData fails, nothing is
    // sent and its code is returned. The exchange uses whatever m_curCryptParam the transport
    // holds at that moment.
    if (ret == cosret::OK) {
        ret = m_baseAPI->sendCommand(dev, ctx, m_baseAPI->m_curCryptParam, nullptr, &param,
                                     &command, &reply);
    }
    if (ret != cosret::OK) {
        return ret;
    }
    // The status word is looked at only after the exchange itself succeeded, and `data` is filled
    // only when that status maps to OK. On a failure the caller's bytes therefore keep their old
    // contents.
    if ((ret = RecvParser_SKF::receiveData2COSRet(reply.m_sw)) == cosret::OK && data != nullptr) {
        data->assign(reply.m_inData.get(), reply.m_inData.get() + reply.m_inDataLen);
    }
    return ret;
}

COSAPI_RET DevAPI_HIDLockFPModule::readVersionText(void* dev, const _cosDeviceContext* ctx,
                                                   protocol::Bytes& text) {
    CmdSet_UKey command;
    command.compose(kClass, kInsVersion, 0x00, 0x00, 0ul);
    return runApdu(dev, ctx, command, &text);
}

COSAPI_RET DevAPI_HIDLockFPModule::fpModuleToLoader(void* dev, const _cosDeviceContext* ctx) {
    // The limit is set on a copy, so the caller's context keeps its own timeout for later calls.
    const _cosDeviceContext copy = BaseAPIEx::timedContext(ctx, kToLoaderTimeout);
    CmdSet_UKey command;
    command.compose(kClass, kInsToLoader, 0x00, 0x00, lock_family::kToLoaderGuard,
                    sizeof(lock_family::kToLoaderGuard));
    return runApdu(dev, &copy, command, nullptr);
}

// Runs on the caller's context as it stands, with no limit of its own, unlike the loader switch.
COSAPI_RET DevAPI_HIDLockFPModule::clearUserCOS(void* dev, const _cosDeviceContext* ctx) {
    CmdSet_UKey command;
    command.compose(kClass, kInsClear, 0x00, 0x00, 0ul);
    return runApdu(dev, ctx, command, nullptr);
}

COSAPI_RET DevAPI_HIDLockFPModule::clearCOS(void* dev, const _cosDeviceContext* ctx, ...) {
    return clearUserCOS(dev, ctx);
}

COSAPI_RET DevAPI_HIDLockFPModule::sendRaw(void* dev, const _cosDeviceContext* ctx,
                                           const wbf_module::PassArgs& args) {
    ProtocalParam_MD418 param;
    return wbf_module::passThroughOn<CmdSet_UKeyBin>(m_baseAPI, &param, dev, ctx, args);
}

COSAPI_RET DevAPI_HIDLockFPModule::sendRawOfType(void* dev, const _cosDeviceContext* ctx,
                                                 unsigned int type,
                                                 const wbf_module::PassArgs& args) {
    ProtocalParam_MD418 param;
    // The cases differ only in the command-set class that wraps the same arguments. A type outside
    // these three gives NOT_SUPPORTED before anything is sent.
    switch (type) {
        case CMDSET_TYPE_SMODULEBIN:
            return wbf_module::passThroughOn<CmdSet_SModuleBin>(m_baseAPI, &param, dev, ctx, args);
        case CMDSET_TYPE_BINSTREAM:
            return wbf_module::passThroughOn<CmdSet_BinStream>(m_baseAPI, &param, dev, ctx, args);
        case CMDSET_TYPE_LOCKMODULEBIN:
            return wbf_module::passThroughOn<CmdSet_LockModuleBin>(m_baseAPI, &param, dev, ctx,
                                                                   args);
        default:
            return cosret::NOT_SUPPORTED;
    }
}
