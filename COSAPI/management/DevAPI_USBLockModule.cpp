/*
 * Turns the lock module's loader switch and firmware clearing into single command packages and
 * passes callers' own packets through. The two fixed commands share one exchange method, which
 * sends a code with its data and gives back the mapped result. Raw sends skip that method and
 * differ only in the command set that frames them.
 */
#include "COSAPI/management/DevAPI_USBLockModule.h"

#include "COSAPI/management/LockModuleCommand.h"
#include "COSAPI/management/LockModuleFamilyValues.h"
#include "COSAPI/protocol/CmdSet_BinStream.h"
#include "COSAPI/protocol/CmdSet_LockModuleBin.h"
#include "COSAPI/protocol/WBFModuleCommand.h"

namespace {

constexpr unsigned char kCodeToLoader = 0xFE;
constexpr unsigned char kCodeClear = 0x1A;
constexpr unsigned char kClearUser = 0x01;
constexpr uint64_t kToLoaderTimeout = 1000;

constexpr unsigned int kTypeByteStream = 2;
constexpr unsigned int kTypeLockPacket = 4;

}  // namespace

COSAPI_RET DevAPI_USBLockModule::exchange(void* dev, const _cosDeviceContext* ctx,
                                          unsigned char code, const unsigned char* data,
                                          unsigned long length) {
    // Checked here because the transport is dereferenced below; both fixed commands rely on this
    // check.
    if (m_baseAPI == nullptr) {
        return cosret::BASEAPI_INVALID;
    }
    CmdSet_LockModule reply;
    return lock_module::writeThenRead<ProtocalParam_WBFKey>(*m_baseAPI, dev, ctx, code, data,
                                                            length, reply);
}

COSAPI_RET DevAPI_USBLockModule::fpModuleToLoader(void* dev, const _cosDeviceContext* ctx) {
    // The caller's context is const, so the command's own timeout goes into a local copy, which
    // lives until the exchange has returned.
    const _cosDeviceContext copy = BaseAPIEx::timedContext(ctx, kToLoaderTimeout);
    return exchange(dev, &copy, kCodeToLoader, lock_family::kToLoaderGuard,
                    sizeof(lock_family::kToLoaderGuard));
}

COSAPI_RET DevAPI_USBLockModule::clearUserCOS(void* dev, const _cosDeviceContext* ctx) {
    return exchange(dev, ctx, kCodeClear, &kClearUser, 1);
}

COSAPI_RET DevAPI_USBLockModule::clearCOS(void* dev, const _cosDeviceContext* ctx, ...) {
    // The variadic list is never opened, so no va_start or va_end is needed.
    return clearUserCOS(dev, ctx);
}

COSAPI_RET DevAPI_USBLockModule::sendRaw(void* dev, const _cosDeviceContext* ctx,
                                         const wbf_module::PassArgs& args) {
    return wbf_module::passThrough<CmdSet_LockModuleBin>(m_baseAPI, dev, ctx, args);
}

COSAPI_RET DevAPI_USBLockModule::sendRawOfType(void* dev, const _cosDeviceContext* ctx,
                                               unsigned int type,
                                               const wbf_module::PassArgs& args) {
    // Types 2 and 4 are the whole range here: type 1, for example, returns NOT_SUPPORTED before
    // args or the transport is used.
    switch (type) {
        case kTypeByteStream:
            return wbf_module::passThrough<CmdSet_BinStream>(m_baseAPI, dev, ctx, args);
        case kTypeLockPacket:
            return sendRaw(dev, ctx, args);
        default:
            return cosret::NOT_SUPPORTED;
    }
}
