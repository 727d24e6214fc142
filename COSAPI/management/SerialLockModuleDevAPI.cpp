/*
 * Sends three kinds of traffic to a lock module on a serial line: command packages with an
 * acknowledgement, the guarded switch to the loader, and packets the caller built itself. The
 * switch is an ordinary command on a context with its own timeout, so it goes through
 * writeThenRead. Raw packets bypass that path and go to the shared pass-through, with the command
 * set chosen by the caller's type.
 */
#include "COSAPI/management/SerialLockModuleDevAPI.h"

#include "COSAPI/management/LockModuleCommand.h"
#include "COSAPI/protocol/CmdSet_BinStream.h"
#include "COSAPI/protocol/CmdSet_LockModuleBin.h"

namespace {

constexpr unsigned char kCodeToLoader = 0xFE;
constexpr unsigned long kGuardSize = 4;
constexpr uint64_t kToLoaderTimeout = 1000;

}  // namespace

COSAPI_RET SerialLockModuleDevAPI::writeThenRead(void* dev, const _cosDeviceContext* ctx,
                                                 unsigned char code, const unsigned char* data,
                                                 unsigned long length) {
    if (m_baseAPI == nullptr) {
        return cosret::BASEAPI_INVALID;
    }
    // The reply stays local, so callers get the result code and no reply data.
    CmdSet_LockModule reply;
    return lock_module::writeThenRead<ProtocalParam_SerialLockFPModule>(*m_baseAPI, dev, ctx, code,
                                                                        data, length, reply);
}

COSAPI_RET SerialLockModuleDevAPI::switchWithGuard(void* dev, const _cosDeviceContext* ctx,
                                                   const unsigned char* guard) {
    // The timeout goes into a copy because the caller's context is const; the copy lives until the
    // exchange returns.
    const _cosDeviceContext copy = BaseAPIEx::timedContext(ctx, kToLoaderTimeout);
    return writeThenRead(dev, &copy, kCodeToLoader, guard, kGuardSize);
}

COSAPI_RET SerialLockModuleDevAPI::sendRaw(void* dev, const _cosDeviceContext* ctx,
                                           const wbf_module::PassArgs& args) {
    ProtocalParam_SerialLockFPModule param;
    return wbf_module::passThroughOn<CmdSet_LockModuleBin>(m_baseAPI, &param, dev, ctx, args);
}

COSAPI_RET SerialLockModuleDevAPI::sendRawOfType(void* dev, const _cosDeviceContext* ctx,
                                                 unsigned int type,
                                                 const wbf_module::PassArgs& args) {
    switch (type) {
        case CMDSET_TYPE_SMODULEBIN:
            return sendRaw(dev, ctx, args);
        case CMDSET_TYPE_BINSTREAM: {
            // A byte stream still travels with the lock module's protocol parameters; only the
            // command set differs from sendRaw.
            ProtocalParam_SerialLockFPModule param;
            return wbf_module::passThroughOn<CmdSet_BinStream>(m_baseAPI, &param, dev, ctx, args);
        }
        default:
            return cosret::NOT_SUPPORTED;
    }
}
